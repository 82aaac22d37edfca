// kestran-setup [FILE]: makes the records file ready: its folder, the file and its three tables,
// each only when missing. Without FILE it prepares the file the program opens. Running it again
// changes nothing; it never touches an existing row.
#include "store/ConnectionStrings.h"
#include "store/Setup.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc > 2) {
        std::cerr << "usage: kestran-setup [FILE]\n";
        return 2;
    }
    const std::filesystem::path file = argc == 2 ? std::filesystem::path(argv[1]) : store::recordsFilePath();
    try {
        store::createRecordsFile(file);
    } catch (const std::exception& error) {
        std::cerr << "kestran-setup: " << file.string() << ": " << error.what() << '\n';
        return 1;
    }
    std::cout << "records file ready: " << file.string() << '\n';
    return 0;
}
