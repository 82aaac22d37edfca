// kestran-driver: one copy of the program's student work, without its screens, for the tests
// that run several copies against one records file or kill one in the middle of its work.
//
//   kestran-driver ROOT mixed COUNT PACE_MS TAG   COUNT actions: admissions, and updates and
//                                                 deletions of its own rows; prints each of its
//                                                 rows still there at the end
//   kestran-driver ROOT admit COUNT PACE_MS TAG   admissions only, each reported once done
//   kestran-driver ROOT delete COUNT PACE_MS TAG  deletions of the students with IDs 1 to
//                                                 COUNT, each reported once done
//
// ROOT stands in for the drive mount root. Every failure is printed to stderr and makes the exit
// status 1.
#include "db/Connection.h"
#include "db/DataSource.h"
#include "db/Error.h"
#include "db/Recordset.h"
#include "store/ConnectionStrings.h"
#include "store/Students.h"

#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// A student of its own: its name and its mobile number are no other's, so admission never takes it
// for one already there.
store::NewStudent studentNamed(const std::string& name)
{
    const std::string mobile = std::to_string(std::hash<std::string>{}(name));
    return {name, "father", "mother", "Female", mobile, name + "@school", "BSc", "3", "Street 1"};
}

// The ID the file gave a student this copy admitted; its names are its own. Read through the
// program's own database layer, so that it waits for the lock as the program does.
std::int64_t idOf(const std::string& name)
{
    db::Connection connection;
    connection.Open(store::ConnectionStringPlain);
    db::Recordset rows;
    rows.Open("SELECT ID FROM student WHERE Name = ?", connection, db::adOpenStatic, db::adLockReadOnly, {name});
    if (rows.Eof())
        throw std::runtime_error(name + " is not in the file");
    return std::get<std::int64_t>(rows.Fields().Item("ID").Value);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::cerr << "usage: kestran-driver ROOT mixed|admit|delete COUNT PACE_MS TAG\n";
        return 2;
    }
    db::setMountRoot(argv[1]);
    const std::string mode = argv[2];
    const int count = std::stoi(argv[3]);
    const auto pace = std::chrono::milliseconds(std::stoi(argv[4]));
    const std::string tag = argv[5];

    std::mt19937 random(static_cast<unsigned>(std::hash<std::string>{}(tag)));
    struct Row {
        std::int64_t id;
        std::string course;
    };
    std::map<std::string, Row> mine;
    int failures = 0;

    if (mode == "delete") {
        for (int id = 1; id <= count; ++id) {
            store::deleteStudent(id);
            std::cout << "ok " << id << std::endl;
        }
        return 0;
    }

    for (int i = 0; i < count; ++i) {
        const auto started = std::chrono::steady_clock::now();
        const int choice = mode == "admit" || mine.empty() ? 0 : static_cast<int>(random() % 4);
        try {
            if (choice <= 1) {
                const std::string name = tag + "-" + std::to_string(i);
                store::admitStudent(studentNamed(name));
                if (mode == "admit") {
                    std::cout << "ok " << name << std::endl;
                } else {
                    mine[name] = Row{idOf(name), "BSc"};
                }
            } else {
                auto row = mine.begin();
                std::advance(row, static_cast<long>(random() % mine.size()));
                if (choice == 2) {
                    const std::string course = "course-" + std::to_string(i);
                    store::updateStudentField(row->second.id, "Course", course, [](bool) {});
                    row->second.course = course;
                } else {
                    store::deleteStudent(row->second.id);
                    mine.erase(row);
                }
            }
        } catch (const std::exception& error) {
            ++failures;
            std::cerr << tag << " action " << i << " ("
                      << (choice <= 1       ? "admit"
                              : choice == 2 ? "update"
                                            : "delete")
                      << ", after "
                      << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                               started)
                             .count()
                      << " ms): " << error.what() << std::endl;
        }
        if (pace.count() > 0)
            std::this_thread::sleep_for(pace);
    }
    for (const auto& [name, row] : mine)
        std::cout << "row " << name << ' ' << row.course << '\n';
    std::cout << "failures " << failures << std::endl;
    return failures == 0 ? 0 : 1;
}
