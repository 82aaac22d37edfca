// Several copies of the program on one records file, and copies killed in the middle of their
// work: nothing lost, nothing half-written, no "database is locked" while the busy timeout holds.
#include "Faults.h"
#include "TempRecords.h"

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using test::Rows;

// Starts one driver on the temporary records' mount root and waits up to 10 s for it to start; the
// caller owns the running process.
std::unique_ptr<QProcess> startDriver(const test::TempRecords& records, const char* mode, int count, int paceMs,
                                      const std::string& tag)
{
    auto driver = std::make_unique<QProcess>();
    driver->start(KESTRAN_DRIVER,
                  {QString::fromStdString(records.mountRoot().string()), mode, QString::number(count),
                   QString::number(paceMs), QString::fromStdString(tag)});
    EXPECT_TRUE(driver->waitForStarted(10000));
    return driver;
}

// Gives what the process has written to stdout so far, one entry per non-empty line.
std::vector<std::string> lines(QProcess& process)
{
    std::vector<std::string> result;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        result.push_back(line.toStdString());
    return result;
}

// Lets the driver report `wanted` actions done, kills it at once, and gives back every action it
// reported done ("ok ..." lines) before it died.
std::vector<std::string> reportedBeforeKill(std::unique_ptr<QProcess> driver, int wanted)
{
    std::string out;
    // Every line counts toward `wanted`, not only "ok" lines; reading also stops if 10 s pass with
    // no output.
    while (std::count(out.begin(), out.end(), '\n') < wanted && driver->waitForReadyRead(10000))
        out += driver->readAllStandardOutput().toStdString();
    driver->kill();
    driver->waitForFinished(10000);
    // Output written between the last read and the kill is collected after the process ends.
    out += driver->readAllStandardOutput().toStdString();
    std::vector<std::string> done;
    for (const QString& line : QString::fromStdString(out).split('\n', Qt::SkipEmptyParts))
        if (line.startsWith("ok "))
            done.push_back(line.mid(3).toStdString());
    return done;
}

// copies is the number of drivers run at once, actions the COUNT each driver gets, and paceMs its
// sleep after each action, with 0 meaning none.
struct Load {
    int copies;
    int actions;
    int paceMs;
};

class SeveralCopies : public ::testing::TestWithParam<Load> {};

TEST_P(SeveralCopies, EveryWriteLandsAndNoneFailsOnTheLock)
{
    const Load load = GetParam();
    test::TempRecords records;
    std::vector<std::unique_ptr<QProcess>> drivers;
    drivers.reserve(static_cast<std::size_t>(load.copies));
    for (int copy = 0; copy < load.copies; ++copy)
        drivers.push_back(startDriver(records, "mixed", load.actions, load.paceMs, "copy" + std::to_string(copy)));

    Rows expected;
    for (auto& driver : drivers) {
        // The drivers are waited on one after another, but all of them run at the same time, up to
        // 180 s each.
        ASSERT_TRUE(driver->waitForFinished(180000));
        const std::string errors = driver->readAllStandardError().toStdString();
        EXPECT_EQ(driver->exitCode(), 0) << errors;
        // Each driver prints every failure to stderr, so any mention of "locked" there fails the
        // test.
        EXPECT_EQ(errors.find("locked"), std::string::npos) << errors;
        for (const std::string& line : lines(*driver)) {
            // "row copy0-5 course-12" gives name "copy0-5" and course "course-12"; every name
            // carries its driver's tag, so no two drivers report the same name.
            if (line.rfind("row ", 0) == 0) {
                const auto space = line.find(' ', 4);
                expected.push_back({line.substr(4, space - 4), line.substr(space + 1)});
            }
        }
    }
    // Sorted by name to match the ORDER BY; the table must hold exactly the reported rows, with no
    // row lost, none left that was deleted, and each course the last one written.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(records.rows("SELECT Name, Course FROM student ORDER BY Name"), expected);
    EXPECT_EQ(test::integrityCheck(records.file()), "ok");
}

INSTANTIATE_TEST_SUITE_P(OfficePaceAndFaster, SeveralCopies,
                         ::testing::Values(Load{2, 60, 20}, Load{4, 60, 20}, Load{2, 150, 0}, Load{4, 150, 0}),
                         [](const auto& info) {
                             // {2, 60, 20} is named "2copiesAtOfficePace" and {4, 150, 0} is named
                             // "4copiesAsFastAsTheyCan".
                             return std::to_string(info.param.copies) + "copies" +
                                 (info.param.paceMs ? "AtOfficePace" : "AsFastAsTheyCan");
                         });

TEST(Crashes, EveryReportedAdmissionSurvivesAKillAndNothingIsHalfWritten)
{
    test::TempRecords records;
    // A fixed seed makes every run kill its drivers at the same counts.
    std::mt19937 random(20261213);
    std::set<std::string> reported;
    for (int round = 0; round < 12; ++round) {
        // Each round waits for between 1 and 25 lines before the kill.
        const int wanted = 1 + static_cast<int>(random() % 25);
        // A count of 100000 keeps the driver admitting until it is killed; the round number in the
        // tag keeps names distinct across rounds.
        for (const std::string& done :
             reportedBeforeKill(startDriver(records, "admit", 100000, 0, "crash" + std::to_string(round)), wanted))
            reported.insert(done);
        // reported gathers names over all rounds so far, not only this one.
        ASSERT_GE(reported.size(), static_cast<std::size_t>(wanted)) << "the driver reported nothing";

        EXPECT_EQ(test::integrityCheck(records.file()), "ok") << "round " << round;
        std::set<std::string> inFile;
        for (const auto& row : records.rows("SELECT Name FROM student"))
            inFile.insert(row[0]);
        for (const std::string& name : reported)
            EXPECT_TRUE(inFile.count(name)) << name << " was reported admitted and is not in the file";
        // At most the admission in flight at the kill may be there unreported, and only whole.
        EXPECT_LE(inFile.size(), reported.size() + static_cast<std::size_t>(round + 1));
        // Every row must carry each field studentNamed sets; IS NOT also catches NULL, so a row
        // written only in part would be counted.
        EXPECT_EQ(records.rows("SELECT count(*) FROM student WHERE Address IS NOT 'Street 1' OR Father_name IS NOT "
                               "'father' OR Email_id IS NOT Name || '@school'"),
                  (Rows{{"0"}}));
    }
}

// A deletion moves its row to the bin in one transaction: killed at any moment, every student is
// in exactly one of the two tables, whole, and each deletion reported done is in the bin.
TEST(Crashes, AKilledDeletionLeavesEachStudentWholeInTheTableOrTheBin)
{
    test::TempRecords records;
    // IDs run from 1 to 3000, and each name and address is built from the ID, so an intact row can
    // be recognised by both matching it.
    const int students = 3000;
    records.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                 std::to_string(students) +
                 ") INSERT INTO student SELECT i, 'name ' || i, 'father', 'mother', 'Male', '555', 'e@x', 'BSc', '3', "
                 "'Street ' || i FROM n");
    // Gathers the IDs of intact rows from both tables; 3000 entries that are also 3000 distinct
    // IDs mean each student is in exactly one table and whole.
    const std::string whole = "SELECT ID FROM student WHERE Name = 'name ' || ID AND Address = 'Street ' || ID "
                              "UNION ALL SELECT ID FROM student_bin WHERE Name = 'name ' || ID AND Address = "
                              "'Street ' || ID";
    std::mt19937 random(20261214);
    int reported = 0;
    // Stops after 8 rounds, or earlier once every ID has been reported deleted.
    for (int round = 0; round < 8 && reported < students; ++round) {
        const int wanted = 1 + static_cast<int>(random() % 40);
        // The delete driver works through IDs 1 to 3000 in order and starts again at 1 in each
        // round; the highest ID reported marks everything up to it as deleted.
        for (const std::string& done :
             reportedBeforeKill(startDriver(records, "delete", students, 0, "kill" + std::to_string(round)), wanted))
            reported = std::max(reported, std::stoi(done));

        EXPECT_EQ(test::integrityCheck(records.file()), "ok") << "round " << round;
        EXPECT_EQ(records.rows("SELECT count(*), count(DISTINCT ID) FROM (" + whole + ")"),
                  (Rows{{std::to_string(students), std::to_string(students)}}))
            << "round " << round;
        // No ID up to the highest one reported may still be in the student table.
        EXPECT_EQ(records.rows("SELECT count(*) FROM student WHERE ID <= " + std::to_string(reported)), (Rows{{"0"}}))
            << "a deletion reported done is undone";
    }
    EXPECT_GT(reported, 0) << "the driver reported nothing";
}

} // namespace
