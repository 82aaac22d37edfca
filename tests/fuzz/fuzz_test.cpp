// Hostile input on every screen: a seeded random run, bounded in time, fills every entry of a
// screen with quotes, brackets, SQL, control characters, broken UTF-8, odd numbers and field
// names, and texts up to a megabyte, presses the screen's button, and checks the records file
// against a model of what those entries name. Nothing may crash, and no row the entries do not
// name may change. KESTRAN_FUZZ_SEED replays a run; KESTRAN_FUZZ_SECONDS makes it longer.
#include "Boxes.h"
#include "ScreenTest.h"

#include "db/Connection.h"
#include "gui/Entries.h"
#include "gui/Screens.h"
#include "store/Ids.h"
#include "store/Password.h"
#include "store/Schema.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using gui::BoxChoice;
using gui::BoxKind;
using gui::ScreenId;
using test::box;
using test::Box;

// A table's rows by ID (by rowid for the accounts, which have no ID), each without its key.
using Row = std::vector<std::string>;
using Table = std::map<std::int64_t, Row>;

const char* const usersQuery = "SELECT rowid, Username, Password FROM users";
const char* const studentsQuery = "SELECT ID, Name, Father_name, Mother_name, Gender, Mobile_no, Email_id, Course, "
                                  "Duration, Address FROM student";
const char* const teachersQuery =
    "SELECT ID, Name, Gender, Contact_no, Email_id, Field, Experience, Address FROM Teacher";
constexpr std::size_t passwordColumn = 1;

struct Records {
    Table users, students, teachers;
};

// What changed from one reading of a table to the next.
struct Changes {
    std::vector<std::int64_t> added, removed;
    std::map<std::int64_t, std::set<std::size_t>> changed;

    bool none() const { return added.empty() && removed.empty() && changed.empty(); }
};

Changes compare(const Table& before, const Table& after)
{
    Changes changes;
    for (const auto& [key, row] : before) {
        const auto now = after.find(key);
        if (now == after.end()) {
            changes.removed.push_back(key);
            continue;
        }
        for (std::size_t column = 0; column < row.size(); ++column)
            if (row[column] != now->second[column])
                changes.changed[key].insert(column);
    }
    for (const auto& [key, row] : after)
        if (!before.count(key))
            changes.added.push_back(key);
    return changes;
}

std::ostream& operator<<(std::ostream& out, const Changes& changes)
{
    out << "added {";
    for (auto key : changes.added)
        out << ' ' << key;
    out << " } removed {";
    for (auto key : changes.removed)
        out << ' ' << key;
    out << " } changed {";
    for (const auto& [key, columns] : changes.changed) {
        out << ' ' << key << ':';
        for (auto column : columns)
            out << column << ',';
    }
    return out << " }";
}

// As the records file compares names: letter case counts for no ASCII letter, and for nothing else.
bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Whether the entry is a whole number in decimal digits, with one sign and spaces around it at
// most: no other entry may name a row, whatever the ID reader makes of it.
bool isWholeNumber(std::string_view entry)
{
    const auto space = [](char c) { return c == ' '; };
    while (!entry.empty() && space(entry.front()))
        entry.remove_prefix(1);
    while (!entry.empty() && space(entry.back()))
        entry.remove_suffix(1);
    if (!entry.empty() && (entry.front() == '+' || entry.front() == '-'))
        entry.remove_prefix(1);
    return !entry.empty() && std::all_of(entry.begin(), entry.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isPasswordHash(const std::string& text)
{
    return text.rfind("$argon2id$", 0) == 0;
}

// An entry as a failure message shows it: printable ASCII as is, everything else as \uXXXX, and
// only the start of a long text.
std::string shown(const QString& text)
{
    std::string out = "\"";
    for (qsizetype i = 0; i < text.size() && i < 40; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit >= 0x20 && unit < 0x7f) {
            out += static_cast<char>(unit);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(unit));
            out += escaped;
        }
    }
    out += '"';
    if (text.size() > 40)
        out += "...(" + std::to_string(text.size()) + " units)";
    return out;
}

// The pieces hostile texts are made of.
const std::vector<QString>& pieces()
{
    static const std::vector<QString> all = [] {
        std::vector<QString> list{
            // Quotes and brackets.
            "", " ", "   ", "'", "\"", "`", "''", "O'Brien", "\"quoted\"", "[", "]", "(", ")", "[Name]", "{}", "\\",
            // SQL, and the markers of bound values.
            "'; DROP TABLE student; --", "\" OR \"1\"=\"1", ") OR 1=1 --", "' OR ''='", "1; DELETE FROM users",
            "Name] = 'x' --", "?", "?1", ":name", "@x", "$x", "%", "_", "*", "--", "/*", ";",
            // Control characters.
            "\t", "\n", "\r\n", "\x1b", "\x7f", "\b", "\v\f",
            // Letters beyond ASCII, joiners and marks, spaces that are not ASCII spaces.
            "Zoë", "山田太郎", "Ørsted", "straße", "İstanbul", "שלום", "e\u0301", "😀", "\u00a0", "\u2028", "\u200d",
            "\ufeff", "\u0085",
            // Numbers.
            "0", "-0", "+7", "-1", "007", " 12 ", "9223372036854775807", "9223372036854775808", "-9223372036854775808",
            "99999999999999999999", "1e3", "0x10", "1.5", "１２", "5 5"};
        list.push_back(QString(QChar(0)));
        // Broken UTF-8 as the program would receive it: each bad sequence becomes U+FFFD.
        for (const char* bytes : {"\xff", "\xc3\x28", "\xe2\x82", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xc0\xaf"})
            list.push_back(QString::fromUtf8(bytes));
        // UTF-16 halves without their partner, and a pair the wrong way round.
        for (char16_t unit : {u'\xD800', u'\xDBFF', u'\xDC00', u'\xDFFF'})
            list.push_back(QString(QChar(unit)));
        list.push_back(QString(QChar(0xDC00)) + QChar(0xD800));
        return list;
    }();
    return all;
}

const std::vector<QString>& oddFieldNames()
{
    static const std::vector<QString> all{"ID",
                                          "id",
                                          "rowid",
                                          "_ROWID_",
                                          "oid",
                                          "Combo1",
                                          "Name ",
                                          " Name",
                                          "Name] = 'x' --",
                                          "Name\" = 'x' --",
                                          QString("Name") + QChar(0) + "x",
                                          "N\u0430me",
                                          "Student",
                                          "*",
                                          "",
                                          "Name, Course",
                                          "\"Name\"",
                                          "[Name]",
                                          "Name = 'x', Course"};
    return all;
}

// Everything the run decides at random comes from here, so that one seed gives one run.
class Hostile {
public:
    explicit Hostile(std::uint32_t seed) : rng_(seed) {}

    int below(std::size_t n) { return std::uniform_int_distribution<int>(0, static_cast<int>(n) - 1)(rng_); }
    bool chance(int percent) { return below(100) < percent; }
    template <class T>
    const T& pick(const std::vector<T>& list)
    {
        return list[static_cast<std::size_t>(below(list.size()))];
    }

    QString word()
    {
        static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        QString out;
        for (int i = below(10) + 1; i > 0; --i)
            out += QChar(letters[below(sizeof letters - 1)]);
        return out;
    }

    // Any entry: a few pieces run together, now and then a long text.
    QString text()
    {
        if (chance(1))
            return longText();
        QString out;
        for (int i = below(4) + 1; i > 0; --i)
            out += chance(25) ? word() : pick(pieces());
        return out;
    }

    // From a kilobyte to a megabyte of pieces, cut wherever the length falls (even inside a
    // surrogate pair).
    QString longText()
    {
        const qsizetype length = qsizetype(1) << (10 + below(11));
        QString out;
        out.reserve(length);
        while (out.size() < length) {
            const QString piece = chance(50) ? word() : pick(pieces());
            out += piece.isEmpty() ? QString("x") : piece;
        }
        out.truncate(length);
        return out;
    }

    // An ID entry: often a row that exists, written as a user might.
    QString idEntry(const Table& table)
    {
        if (!table.empty() && chance(50)) {
            auto row = table.begin();
            std::advance(row, below(table.size()));
            const QString id = QString::number(row->first);
            switch (below(5)) {
            case 0:
                return " " + id + " ";
            case 1:
                return "00" + id;
            case 2:
                return "\t" + id + "\n";
            case 3:
                return "+" + id;
            default:
                return id;
            }
        }
        return chance(40) ? pick(pieces()) : text();
    }

    // A field name: a real one in odd letter case, one that is no field, or anything.
    QString fieldName()
    {
        if (chance(50)) {
            const std::string_view name = store::schema::studentFields[static_cast<std::size_t>(below(9))];
            QString out;
            for (char c : name)
                out += QChar(chance(30) ? std::toupper(c) : chance(30) ? std::tolower(c) : c);
            return out;
        }
        return chance(50) ? pick(oddFieldNames()) : text();
    }

    // A user name: often one that has an account, in other letter case or with spaces around.
    QString userName(const Table& users)
    {
        if (!users.empty() && chance(50)) {
            auto row = users.begin();
            std::advance(row, below(users.size()));
            QString name = QString::fromStdString(row->second[0]);
            if (chance(30))
                name = chance(50) ? name.toUpper() : name.toLower();
            if (chance(30))
                name = " " + name + "  ";
            return name;
        }
        return text();
    }

private:
    std::mt19937 rng_;
};

// The passwords of the accounts the run starts with.
const std::vector<QString> knownPasswords{"secret", "päss'wörd"};

std::uint32_t fromEnvironment(const char* name, std::uint32_t fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10)) : fallback;
}

// Qt's warnings that the run provokes thousands of times by design: the offscreen platform
// cannot raise a window, and the grid will not edit the ID.
QtMessageHandler qtMessages = nullptr;

void dropExpectedWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message != "This plugin does not support raise()" && message != "edit: editing failed")
        qtMessages(type, context, message);
}

class HostileInput : public test::ScreenTest {
protected:
    HostileInput()
    {
        qtMessages = qInstallMessageHandler(dropExpectedWarnings);
        for (const QString& password : knownPasswords)
            hashes_.push_back(store::hashPassword(password.toStdString()));
        seed();
    }

    ~HostileInput() override { qInstallMessageHandler(qtMessages); }

    Records read() const { return {table(usersQuery), table(studentsQuery), table(teachersQuery)}; }

    Table table(const char* query) const
    {
        Table rows;
        for (auto& row : records.rows(query)) {
            const std::int64_t key = std::stoll(row[0]);
            rows[key] = Row(std::make_move_iterator(row.begin() + 1), std::make_move_iterator(row.end()));
        }
        return rows;
    }

    // Back to a few dozen known rows, and a file small enough to read at every step.
    void seed()
    {
        records.exec("DELETE FROM users; DELETE FROM student; DELETE FROM Teacher; VACUUM");
        const char* const names[] = {"alice", "Bob", "carol o''neil", "dup", "dup", "Zoë", "  spaced  "};
        for (std::size_t i = 0; i < std::size(names); ++i)
            records.exec(std::string("INSERT INTO users VALUES ('") + names[i] + "', '" + hashes_[i % hashes_.size()] +
                         "')");
        topUp();
    }

    void topUp()
    {
        const auto count = [&](const char* table) {
            return std::stoi(records.rows(std::string("SELECT count(*) FROM ") + table)[0][0]);
        };
        for (int i = count("student"); i < 30; ++i)
            records.exec("INSERT INTO student (Name, Father_name, Mother_name, Gender, Mobile_no, Email_id, Course, "
                         "Duration, Address) VALUES ('Student " +
                         std::to_string(i) + "', 'F', 'M', 'Male', '555', 's@x', 'Art', '3', 'Pune')");
        for (int i = count("Teacher"); i < 30; ++i)
            records.exec("INSERT INTO Teacher (Name, Gender, Contact_no, Email_id, Field, Experience, Address) VALUES "
                         "('Teacher " +
                         std::to_string(i) + "', 'Female', '777', 't@x', 'Math', '5', 'Goa')");
    }

    void keepTheFileSmall()
    {
        if (std::filesystem::file_size(records.file()) > 12u << 20 || now_.students.size() > 120 ||
            now_.teachers.size() > 120 || now_.users.size() > 30) {
            seed();
        } else if (now_.students.size() < 15 || now_.teachers.size() < 15) {
            topUp();
        } else {
            return;
        }
        now_ = read();
    }

    // Puts the text into the entry box: short plain texts typed key by key, the rest at once as
    // a paste would. What the box then holds is what the screen reads, and what the checks use.
    QString fill(QLineEdit* entry, const QString& text, const char* name)
    {
        const bool typeable =
            text.size() <= 12 && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= ' ' && c <= '~'; });
        if (typeable && hostile_.chance(40)) {
            entry->selectAll();
            entry->del();
            QTest::keyClicks(entry, text);
        } else {
            entry->setText(text);
        }
        context_ += std::string(" ") + name + "=" + shown(entry->text());
        return entry->text();
    }
    QString fill(QWidget* screen, const char* name, const QString& text)
    {
        return fill(test::control<QLineEdit>(screen, name), text, name);
    }
    QString chooseGender(QWidget* screen)
    {
        auto* gender = test::control<QComboBox>(screen, "Combo1");
        gender->setCurrentIndex(hostile_.below(3) - 1);
        context_ += " Combo1=" + shown(gender->currentText());
        return gender->currentText();
    }

    gui::Screen* open(ScreenId id)
    {
        boxes.clear();
        return gui::show(id);
    }
    void press(QWidget* screen, const char* button)
    {
        boxes.clear();
        test::click(screen, button);
    }
    // The one box the action showed.
    void expectBox(const Box& expected) { EXPECT_EQ(boxes.boxes(), std::vector<Box>{expected}); }
    // The tables named are as they were before the step.
    void expectUnchanged(const Records& after, const std::vector<Table Records::*>& tables) const
    {
        for (Table Records::*table : tables) {
            const Changes changes = compare(now_.*table, after.*table);
            EXPECT_TRUE(changes.none()) << (table == &Records::users          ? "users "
                                                : table == &Records::students ? "student "
                                                                              : "Teacher ")
                                        << changes;
        }
    }
    // A new row holding exactly the values, and nothing else changed in its table.
    static void expectOneRowAdded(const Table& before, const Table& after, const Row& values)
    {
        const Changes changes = compare(before, after);
        ASSERT_EQ(changes.added.size(), 1u) << changes;
        EXPECT_TRUE(changes.removed.empty() && changes.changed.empty()) << changes;
        EXPECT_GT(changes.added[0], before.empty() ? 0 : before.rbegin()->first) << "a new ID";
        EXPECT_EQ(after.at(changes.added[0]), values);
    }
    static void expectEmptied(QWidget* screen, const std::vector<const char*>& names)
    {
        for (const char* name : names)
            EXPECT_EQ(test::control<QLineEdit>(screen, name)->text(), "") << name;
    }

    // The first account with the name, as the records file compares names.
    std::optional<std::int64_t> firstAccount(const std::string& name) const
    {
        for (const auto& [key, row] : now_.users)
            if (sameIgnoringCase(row[0], name))
                return key;
        return std::nullopt;
    }

    void logIn()
    {
        gui::Screen* screen = open(ScreenId::Form2);
        const QString name = fill(screen, "Text1", hostile_.userName(now_.users));
        const QString password =
            fill(screen, "Text2", hostile_.chance(40) ? " " + hostile_.pick(knownPasswords) : hostile_.text());
        SCOPED_TRACE(context_);
        press(screen, "Command2");
        const QString userName = gui::withoutOuterSpaces(name);
        if (userName.isEmpty() || gui::withoutOuterSpaces(password).isEmpty())
            expectBox(test::loginEmpty);
        else if (!firstAccount(userName.toStdString()))
            expectBox(test::loginRefused);
        else
            EXPECT_TRUE(boxes.boxes() == std::vector<Box>{test::loginAccepted} ||
                        boxes.boxes() == std::vector<Box>{test::loginRefused})
                << testing::PrintToString(boxes.boxes());
        expectUnchanged(read(), {&Records::users, &Records::students, &Records::teachers});
    }

    void reset()
    {
        gui::Screen* screen = open(ScreenId::Form3);
        const QString userName = gui::withoutOuterSpaces(fill(screen, "Text1", hostile_.userName(now_.users)));
        const QString password = gui::withoutOuterSpaces(
            fill(screen, "Text2", hostile_.chance(30) ? hostile_.pick(knownPasswords) : hostile_.text()));
        // Mostly the same password again, spaces around it or not, so that resets go through.
        const QString reentered =
            gui::withoutOuterSpaces(fill(screen, "Text3", hostile_.chance(70) ? " " + password : hostile_.text()));
        SCOPED_TRACE(context_);
        press(screen, "Command1");
        const Records after = read();
        expectUnchanged(after, {&Records::students, &Records::teachers});
        const std::optional<std::int64_t> first = firstAccount(userName.toStdString());
        if (!first || password.isEmpty() || password != reentered) {
            expectBox(!first ? test::resetNotFound : password.isEmpty() ? test::resetNoPassword : test::resetMismatch);
            expectUnchanged(after, {&Records::users});
            return;
        }
        expectBox(test::resetDone);
        const Changes changes = compare(now_.users, after.users);
        EXPECT_TRUE(changes.added.empty() && changes.removed.empty()) << changes;
        for (const auto& [key, columns] : changes.changed)
            EXPECT_TRUE(key == *first && columns == std::set<std::size_t>{passwordColumn})
                << "only the password of account " << *first << ": " << changes;
        const std::string& hash = after.users.at(*first)[passwordColumn];
        EXPECT_TRUE(isPasswordHash(hash) && store::verifyPassword(hash, password.toStdString()))
            << "the new password's hash";
    }

    void signUp()
    {
        gui::Screen* screen = open(ScreenId::Form11);
        fill(screen, "Text4", hostile_.text());
        const QString name = gui::withoutOuterSpaces(
            fill(screen, "Text1", hostile_.chance(20) ? hostile_.userName(now_.users) : hostile_.text()));
        const QString password = gui::withoutOuterSpaces(fill(screen, "Text2", hostile_.text()));
        SCOPED_TRACE(context_);
        press(screen, "Command3");
        const Records after = read();
        expectUnchanged(after, {&Records::students, &Records::teachers});
        if (name.isEmpty() || password.isEmpty()) {
            expectBox(test::allFields);
            expectUnchanged(after, {&Records::users});
            return;
        }
        if (firstAccount(name.toStdString())) {
            expectBox(test::nameTaken);
            expectUnchanged(after, {&Records::users});
            return;
        }
        expectBox(test::saved);
        const Changes changes = compare(now_.users, after.users);
        ASSERT_EQ(changes.added.size(), 1u) << changes;
        EXPECT_TRUE(changes.removed.empty() && changes.changed.empty()) << changes;
        const Row& account = after.users.at(changes.added[0]);
        EXPECT_EQ(account[0], name.toStdString());
        EXPECT_TRUE(isPasswordHash(account[passwordColumn]) &&
                    store::verifyPassword(account[passwordColumn], password.toStdString()))
            << "the password's hash: " << account[passwordColumn];
        expectEmptied(screen, {"Text1", "Text2"});
    }

    // Fills each entry with a hostile text (the gender list with a random choice) and gives back
    // what each control then holds, in the order named.
    Row fillAll(gui::Screen* screen, const std::vector<const char*>& entries)
    {
        Row values;
        for (const char* name : entries)
            values.push_back(
                (std::string_view(name) == "Combo1" ? chooseGender(screen) : fill(screen, name, hostile_.text()))
                    .toStdString());
        return values;
    }

    // The two registration screens: which entries fill which field of the new row (in the
    // table's order), which of those are required, and what the screen empties after a save.
    struct Registration {
        ScreenId screen;
        Table Records::*table;
        std::vector<const char*> entries;
        std::vector<std::size_t> required;
        std::vector<const char*> emptied;
        // Teacher registration also clears the gender; admission keeps it.
        bool clearsGender;
        // The success box for the new row's ID.
        Box (*saved)(std::int64_t id);
    };
    static inline const Registration admission{
        ScreenId::Form5,
        &Records::students,
        {"Text1", "Text2", "Text3", "Combo1", "Text4", "Text5", "Text6", "Text7", "Text8"},
        // Full name, mobile number, e-mail, course and address.
        {0, 4, 5, 6, 8},
        {"Text1", "Text2", "Text3", "Text4", "Text5", "Text6", "Text7", "Text8"},
        false,
        &test::savedStudent};
    static inline const Registration teacherRegistration{
        ScreenId::Form8,
        &Records::teachers,
        {"Text1", "Combo1", "Text2", "Text3", "Text4", "Text5", "Text7"},
        // Gender and experience may be left empty.
        {0, 2, 3, 4, 6},
        {"Text1", "Text2", "Text3", "Text4", "Text5", "Text7"},
        true,
        &test::savedTeacher};

    void registerRow(const Registration& registration)
    {
        gui::Screen* screen = open(registration.screen);
        const Row values = fillAll(screen, registration.entries);
        SCOPED_TRACE(context_);
        // Hostile texts may well repeat a name or number already there: that is asked about first,
        // and Yes saves the row all the same.
        boxes.answer = [](const Box& box) {
            return box.title == "Possible Duplicate" ? gui::BoxChoice::Yes : box.choices.last();
        };
        press(screen, "Command1");
        boxes.answer = nullptr;
        const Records after = read();
        std::vector<Table Records::*> others{&Records::users, &Records::students, &Records::teachers};
        std::erase(others, registration.table);
        expectUnchanged(after, others);
        if (std::any_of(registration.required.begin(), registration.required.end(),
                        [&](std::size_t field) { return values[field].empty(); })) {
            expectBox(test::allFields);
            expectUnchanged(after, {registration.table});
            return;
        }
        expectOneRowAdded(now_.*registration.table, after.*registration.table, values);
        const Changes changes = compare(now_.*registration.table, after.*registration.table);
        ASSERT_FALSE(boxes.boxes().empty());
        for (std::size_t i = 0; i + 1 < boxes.boxes().size(); ++i)
            EXPECT_EQ(boxes.boxes()[i].title, "Possible Duplicate") << testing::PrintToString(boxes.boxes());
        if (!changes.added.empty()) {
            EXPECT_EQ(boxes.boxes().back(), registration.saved(changes.added[0]));
        }
        expectEmptied(screen, registration.emptied);
        if (registration.clearsGender) {
            EXPECT_EQ(test::control<QComboBox>(screen, "Combo1")->currentIndex(), -1);
        }
    }
    void admit() { registerRow(admission); }
    void registerTeacher() { registerRow(teacherRegistration); }

    void update()
    {
        gui::Screen* screen = open(ScreenId::Form6);
        auto* fieldBox = test::control<QComboBox>(screen, "Combo1");
        const QString idEntry = gui::withoutOuterSpaces(fill(screen, "Text1", hostile_.idEntry(now_.students)));
        if (hostile_.chance(20)) {
            fieldBox->setCurrentIndex(hostile_.below(fieldBox->count()));
            context_ += " Combo1=" + shown(fieldBox->currentText());
        } else {
            fill(fieldBox->lineEdit(), hostile_.fieldName(), "Combo1");
        }
        const QString field = fieldBox->currentText();
        const QString value = gui::withoutOuterSpaces(fill(screen, "Text2", hostile_.text()));
        SCOPED_TRACE(context_);
        press(screen, "Command1");
        const Records after = read();
        expectUnchanged(after, {&Records::users, &Records::teachers});

        const std::optional<std::int64_t> id = store::parseId(idEntry.toStdString());
        EXPECT_TRUE(!id || isWholeNumber(idEntry.toStdString())) << "names student " << *id;
        if (idEntry.isEmpty() || field.isEmpty() || value.isEmpty() || !id || *id == 0) {
            expectBox(test::incomplete);
            expectUnchanged(after, {&Records::students});
            return;
        }
        const auto& fields = store::schema::studentFields;
        const auto named = std::find_if(fields.begin(), fields.end(), [&](std::string_view name) {
            return sameIgnoringCase(name, field.toStdString());
        });
        if (named == fields.end()) {
            // No field of that name, or the ID, which is never changed.
            ASSERT_EQ(boxes.boxes().size(), 1u);
            EXPECT_TRUE(boxes.boxes()[0].kind == BoxKind::Error && boxes.boxes()[0].title == "Error" &&
                        boxes.boxes()[0].prompt.startsWith("Error: "))
                << testing::PrintToString(boxes.boxes());
            expectUnchanged(after, {&Records::students});
            return;
        }
        if (!now_.students.count(*id)) {
            expectBox(Box{QString("No student has ID %1.").arg(*id), BoxKind::Warning, "Not Found"});
            expectUnchanged(after, {&Records::students});
            return;
        }
        expectBox(test::updated);
        const auto column = static_cast<std::size_t>(named - fields.begin());
        const Changes changes = compare(now_.students, after.students);
        EXPECT_TRUE(changes.added.empty() && changes.removed.empty()) << changes;
        for (const auto& [key, columns] : changes.changed)
            EXPECT_TRUE(key == *id && columns == std::set<std::size_t>{column})
                << "only " << *named << " of student " << *id << ": " << changes;
        EXPECT_EQ(after.students.at(*id)[column], value.toStdString());
    }

    void remove(ScreenId id, Table Records::*table, const char* whose, const Box& refused)
    {
        gui::Screen* screen = open(id);
        const QString entry =
            fill(screen, "Text1", hostile_.idEntry(hostile_.chance(80) ? now_.*table : now_.students));
        SCOPED_TRACE(context_);
        press(screen, "Command1");
        const Records after = read();
        const std::optional<std::int64_t> named = store::parseId(entry.toStdString());
        EXPECT_TRUE(!named || isWholeNumber(entry.toStdString())) << "names row " << *named;
        const auto other = table == &Records::students ? &Records::teachers : &Records::students;
        expectUnchanged(after, {&Records::users, other});
        if (!named || *named == 0) {
            expectBox(refused);
            expectUnchanged(after, {table});
            return;
        }
        if (!(now_.*table).count(*named)) {
            expectBox(Box{QString("No %1 has ID %2.").arg(whose).arg(*named), BoxKind::Warning, "Not Found"});
            expectUnchanged(after, {table});
            EXPECT_EQ(test::control<QLineEdit>(screen, "Text1")->text(), entry) << "the entry stays";
            return;
        }
        ASSERT_EQ(boxes.boxes().size(), 1u) << testing::PrintToString(boxes.boxes());
        EXPECT_EQ(boxes.boxes()[0].prompt, "success");
        EXPECT_EQ(boxes.boxes()[0].kind, BoxKind::None);
        const Changes changes = compare(now_.*table, after.*table);
        EXPECT_TRUE(changes.added.empty() && changes.changed.empty()) << changes;
        EXPECT_EQ(changes.removed, std::vector<std::int64_t>{*named}) << "only row " << *named;
        expectEmptied(screen, {"Text1"});
    }

    // The list: cells of random rows typed over, opened and left, or added to; the current row
    // moved by keys, the bar and the mouse; then "Cancel" or the close box, which ask about what
    // is still pending, and the user saves it.
    void list()
    {
        gui::Screen* screen = open(ScreenId::Form7);
        auto* grid = test::control<QTableView>(screen, "DataGrid1");
        QAbstractItemModel* model = grid->model();
        ASSERT_EQ(static_cast<std::size_t>(model->rowCount()), now_.students.size());
        // What each typed cell must hold afterwards, by ID and field.
        std::map<std::pair<std::int64_t, std::size_t>, std::string> typed;
        for (int operation = hostile_.below(6) + 1; operation > 0 && model->rowCount() > 0; --operation) {
            const int row = hostile_.below(model->rowCount());
            if (hostile_.chance(40)) {
                moveInList(screen, grid, row);
                continue;
            }
            const int column = hostile_.chance(5) ? 0 : 1 + hostile_.below(9);
            const QModelIndex index = model->index(row, column);
            const std::int64_t id = model->index(row, 0).data().toLongLong();
            grid->setCurrentIndex(index);
            grid->edit(index);
            auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(index));
            context_ += " [" + std::to_string(id) + "," + std::to_string(column) + "]";
            if (column == 0) {
                EXPECT_EQ(editor, nullptr) << "the ID cannot be edited";
                continue;
            }
            ASSERT_NE(editor, nullptr);
            const std::string& held = now_.students.at(id)[static_cast<std::size_t>(column) - 1];
            const auto key = std::make_pair(id, static_cast<std::size_t>(column) - 1);
            const std::string before = typed.count(key) ? typed[key] : held;
            const int mode = hostile_.below(10);
            const QString added = mode == 1 ? (hostile_.chance(50) ? hostile_.word() : QString("Zoë 山田")) : QString();
            if (mode < 2) {
                editor->end(false);
                editor->insert(added);
                context_ += mode == 0 ? "=opened" : "+=" + shown(added);
                typed[key] = before + added.toStdString();
            } else {
                const QString text = hostile_.text();
                editor->selectAll();
                editor->del();
                // Only keys the editor takes: one it leaves goes on to the grid, whose search by
                // typed letters moves to another row, as in any Qt grid.
                const bool typeable = std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
                if (text.size() <= 12 && typeable && hostile_.chance(50)) {
                    for (const QChar c : text)
                        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
                } else {
                    editor->setText(text);
                }
                context_ += "=" + shown(editor->text());
                typed[key] = editor->text().toStdString();
            }
        }
        SCOPED_TRACE(context_);
        boxes.answer = [](const Box& box) {
            return box.title == "Unsaved Changes" ? BoxChoice::Save : box.choices.last();
        };
        if (hostile_.chance(80))
            test::click(screen, "Command1");
        else
            screen->close();
        boxes.answer = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        EXPECT_EQ(gui::loadedScreen(ScreenId::Form7), nullptr);

        const Records after = read();
        expectUnchanged(after, {&Records::users, &Records::teachers});
        EXPECT_TRUE(boxes.boxes().empty() || (boxes.boxes().size() == 1 && boxes.boxes()[0].title == "Unsaved Changes"))
            << testing::PrintToString(boxes.boxes());
        const Changes changes = compare(now_.students, after.students);
        EXPECT_TRUE(changes.added.empty() && changes.removed.empty()) << changes;
        for (const auto& [key, columns] : changes.changed)
            for (std::size_t column : columns)
                EXPECT_TRUE(typed.count({key, column}))
                    << "student " << key << " field " << column << " was not typed in";
        for (const auto& [cell, text] : typed)
            EXPECT_EQ(after.students.at(cell.first)[cell.second], text)
                << "student " << cell.first << " field " << cell.second;
    }

    void moveInList(QWidget* screen, QTableView* grid, int row)
    {
        static const char* const bar[] = {"MoveFirst", "MovePrevious", "MoveNext", "MoveLast"};
        switch (hostile_.below(4)) {
        case 0:
            QTest::keyClick(grid, hostile_.chance(50) ? Qt::Key_Down : Qt::Key_Up);
            context_ += " key";
            break;
        case 1: {
            const char* button = bar[hostile_.below(4)];
            QTest::mouseClick(test::control<QWidget>(screen, "Adodc1")->findChild<QAbstractButton*>(button),
                              Qt::LeftButton);
            context_ += std::string(" ") + button;
            break;
        }
        case 2:
            grid->scrollTo(grid->model()->index(row, 1));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(grid->model()->index(row, 1)).center());
            context_ += " click row " + std::to_string(row);
            break;
        default:
            grid->setCurrentIndex(grid->model()->index(row, hostile_.below(10)));
            context_ += " to row " + std::to_string(row);
        }
    }

    struct Action {
        const char* name;
        int weight;
        void (HostileInput::*run)();
        int runs = 0;
        qint64 milliseconds = 0;
    };

    void run()
    {
        const std::uint32_t seed = fromEnvironment("KESTRAN_FUZZ_SEED", 20250611);
        const std::uint32_t seconds = fromEnvironment("KESTRAN_FUZZ_SECONDS", 20);
        std::cout << "[ fuzz     ] seed " << seed << ", " << seconds
                  << " s (set KESTRAN_FUZZ_SEED and KESTRAN_FUZZ_SECONDS to change)" << std::endl;
        hostile_ = Hostile(seed);
        // The password actions hash, which takes a tenth of a second or more: they get a small
        // share of the steps.
        std::vector<Action> actions{
            {"log-in", 4, &HostileInput::logIn},
            {"reset", 3, &HostileInput::reset},
            {"sign-up", 3, &HostileInput::signUp},
            {"admission", 16, &HostileInput::admit},
            {"update", 22, &HostileInput::update},
            {"teacher registration", 14, &HostileInput::registerTeacher},
            {"student deletion", 14, &HostileInput::deleteStudent},
            {"teacher deletion", 12, &HostileInput::deleteTeacher},
            {"list", 12, &HostileInput::list},
        };
        int total = 0;
        for (const Action& action : actions)
            total += action.weight;

        now_ = read();
        QElapsedTimer clock;
        clock.start();
        int steps = 0;
        while (clock.elapsed() < qint64{seconds} * 1000 && !HasFailure()) {
            keepTheFileSmall();
            // Now and then every screen starts afresh, so that loading is exercised too.
            if (hostile_.chance(3))
                test::unloadAllScreens();
            int draw = hostile_.below(total);
            Action* action = actions.data();
            while (draw >= action->weight)
                draw -= (action++)->weight;
            context_ = "seed " + std::to_string(seed) + ", step " + std::to_string(++steps) + ", " + action->name + ":";
            const qint64 start = clock.elapsed();
            (this->*action->run)();
            ++action->runs;
            action->milliseconds += clock.elapsed() - start;
            EXPECT_EQ(db::Connection::openCount(), 0) << context_;
            now_ = read();
        }
        const double elapsed = static_cast<double>(clock.elapsed()) / 1000.0;
        std::cout << "[ fuzz     ] " << steps << " actions in " << elapsed << " s (" << steps / elapsed
                  << " a second):";
        for (const Action& action : actions)
            std::cout << ' ' << action.name << ' ' << action.runs << " ("
                      << action.milliseconds / std::max(action.runs, 1) << " ms each);";
        std::cout << std::endl;
    }

    void deleteStudent() { remove(ScreenId::Form9, &Records::students, "student", test::noStudentId); }
    void deleteTeacher() { remove(ScreenId::Form10, &Records::teachers, "teacher", test::noTeacherId); }

    Hostile hostile_{0};
    std::vector<std::string> hashes_;
    // The records as they stand before the step.
    Records now_;
    // The step and its entries, for the failure messages.
    std::string context_;
};

TEST_F(HostileInput, EveryEntryOfEveryScreenChangesOnlyTheRowsItNames)
{
    run();
}

// Faults the run above once found, each as small as it shows.
using HostileInputFaults = test::ScreenTest;

TEST_F(HostileInputFaults, AResetTouchesOnlyTheAccountWithTheWholeName)
{
    records.exec("INSERT INTO users VALUES ('x' || char(0) || 'a', 'old')");
    gui::Screen* screen = gui::show(ScreenId::Form3);
    test::control<QLineEdit>(screen, "Text1")->setText(QString("x") + QChar(0) + "b");
    test::control<QLineEdit>(screen, "Text2")->setText("new");
    test::click(screen, "Command1");
    EXPECT_EQ(boxes.boxes(), std::vector<Box>{test::resetNotFound});
    EXPECT_EQ(records.rows("SELECT Password FROM users"), (test::Rows{{"old"}}));
}

TEST_F(HostileInputFaults, TheListKeepsALongCellThatWasOnlyOpened)
{
    records.exec("INSERT INTO student (Name, Course) VALUES (printf('%.*c', 40000, 'n'), 'Art');"
                 "INSERT INTO student (Name, Course) VALUES ('Bob', 'Law')");
    gui::Screen* screen = gui::show(ScreenId::Form7);
    auto* grid = test::control<QTableView>(screen, "DataGrid1");
    const QModelIndex name = grid->model()->index(0, 1);
    grid->scrollTo(name);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(name).center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(name).center());
    ASSERT_NE(grid->indexWidget(name), nullptr) << "the cell is open for editing";
    auto* bar = test::control<QWidget>(screen, "Adodc1");
    QTest::mouseClick(bar->findChild<QAbstractButton*>("MoveNext"), Qt::LeftButton);
    EXPECT_EQ(records.rows("SELECT length(Name) FROM student ORDER BY ID"), (test::Rows{{"40000"}, {"3"}}));
    EXPECT_TRUE(boxes.boxes().empty());
}

} // namespace
