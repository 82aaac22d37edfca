// kestran-admin run as the administrator runs it, on a records file of the test's own with two
// students and a teacher in it; what it prints on standard output and error comes back as one.
#pragma once

#include "TempRecords.h"

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace test {

struct Outcome {
    int exitCode;
    std::string out;
};

// The tool with the arguments, and --records when a records file is given.
inline Outcome admin(const QStringList& arguments, const std::filesystem::path& records = {})
{
    QProcess tool;
    tool.setWorkingDirectory(QString::fromStdString(std::filesystem::temp_directory_path().string()));
    QStringList all = arguments;
    if (!records.empty())
        all << "--records" << QString::fromStdString(records.string());
    tool.start(KESTRAN_ADMIN, all);
    EXPECT_TRUE(tool.waitForFinished(60000));
    return {tool.exitCode(), (tool.readAllStandardOutput() + tool.readAllStandardError()).toStdString()};
}

inline const char* const allStudents = "SELECT * FROM student ORDER BY ID";

class Admin : public ::testing::Test {
protected:
    Admin()
    {
        records.exec("INSERT INTO student VALUES (7, 'Asha', 'Ravi', 'Meena', 'Female', '111', 'a@x', 'Art', '3', "
                     "'Pune'), (12, 'Bilal', 'Omar', 'Sara', 'Male', '222', 'b@x', 'Law', '2', 'Agra');"
                     "INSERT INTO Teacher VALUES (5, 'Tara', 'Female', '333', 't@x', 'Maths', '4', 'Goa')");
    }
    Outcome run(const QStringList& arguments) const { return admin(arguments, records.file()); }
    QString path(const std::string& name) const { return QString::fromStdString((folder() / name).string()); }
    std::filesystem::path folder() const { return records.file().parent_path(); }

    TempRecords records;
};

} // namespace test
