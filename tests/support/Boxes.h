// The boxes the screens show, word for word, as the tests expect them.
#pragma once

#include "BoxRecorder.h"

#include "store/Failure.h"

#include <QGuiApplication>

#include <cstdint>

namespace test {

inline const Box loginAccepted = box("Login successful!", gui::BoxKind::Information, "Success");
inline const Box loginRefused = box("Invalid username or password.", gui::BoxKind::Error, "Login Failed");
inline const Box loginEmpty = box("Please enter both username and password.", gui::BoxKind::Warning, "Input Required");
// Sign-up, admission and teacher registration.
inline const Box saved = box("Success", gui::BoxKind::Information, "Record Saved");
// Admission's and teacher registration's: "Success", and the new row's ID on the line beneath.
inline Box savedStudent(std::int64_t id)
{
    return box("Success\nStudent ID: " + QString::number(id), gui::BoxKind::Information, "Record Saved");
}
inline Box savedTeacher(std::int64_t id)
{
    return box("Success\nTeacher ID: " + QString::number(id), gui::BoxKind::Information, "Record Saved");
}
inline const Box allFields = box("All fields must be filled", gui::BoxKind::Warning, "Input Required");
inline const Box nameTaken =
    box("That user name is already taken; choose another.", gui::BoxKind::Warning, "Input Required");
inline const Box resetDone = box("Password has been reset successfully.", gui::BoxKind::Information, "Success");
inline const Box resetNotFound = box("User not found.", gui::BoxKind::Warning, "Error");
inline const Box resetNoPassword = box("Please enter a new password.", gui::BoxKind::Warning, "Input Required");
inline const Box resetMismatch = box("The two passwords do not match.", gui::BoxKind::Warning, "Input Error");
inline const Box updated = box("Record has been updated successfully.", gui::BoxKind::Information, "Success");
inline const Box incomplete = box("Please complete all fields.", gui::BoxKind::Warning, "Input Error");
inline const Box noStudentId = box("Enter student id  !!!!", gui::BoxKind::Warning, "Input Required");
inline const Box noTeacherId = box("Enter teacher  id  !!!!", gui::BoxKind::Warning, "Input Required");

// The deletions' box: no icon, and the application title for want of one of its own.
inline Box deleted()
{
    return box("success", gui::BoxKind::None, QGuiApplication::applicationDisplayName());
}

// A store failure as a screen reports it: the screen's own beginning, the words for that kind of
// failure, and the store's description as the last line.
inline Box storeFailure(const QString& prefix, store::FailureKind kind, const QString& description,
                        const QString& title)
{
    return box(prefix + gui::failureWords(kind) + "\n\nDetails: " + description, gui::BoxKind::Error, title);
}

// The store's description at the end of a failure box; empty when the box has none.
inline QString detailLine(const QString& prompt)
{
    const qsizetype at = prompt.lastIndexOf("\n\nDetails: ");
    return at < 0 ? QString() : prompt.mid(at + 11);
}

} // namespace test
