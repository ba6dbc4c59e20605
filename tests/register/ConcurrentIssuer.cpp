// Issues working-card codes from one number range the way a workstation does: the code after the
// highest recorded one, reserved, then confirmed. Prints each code it was given, one a line.
//   register_issuer DATABASE FACILITY COUNT UID-PREFIX
#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "register/SqlCardRegister.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s DATABASE FACILITY COUNT UID-PREFIX\n", argv[0]);
        return 2;
    }
    std::string problem;
    const auto location = tessel::ParseRegisterDatabase(argv[1], "", problem);
    if (!location) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 2;
    }
    const int64_t facility = std::stoll(argv[2]);
    const int count = std::stoi(argv[3]);
    tessel::SqlCardRegister cards(*location, {"issuer", argv[4]});

    int issued = 0;
    for (int attempt = 0; issued < count && attempt < 100 * count; ++attempt) {
        tessel::CardEntry entry;
        entry.Kind = tessel::kRecordWorkingCard;
        entry.Uid = std::string(argv[4]) + "." + std::to_string(issued);
        entry.Facility = facility;
        entry.Code = cards.HighestCode(facility).value_or(-1) + 1;
        const auto reservation = cards.ReserveCode(entry);
        using Status = tessel::CardRegister::Reservation::Status;
        if (reservation.Result == Status::Held) continue;  // the other one was quicker
        if (reservation.Result != Status::Reserved || !cards.ConfirmCode(reservation.Id)) {
            std::fprintf(stderr, "%s\n", cards.Problem().c_str());
            return 1;
        }
        std::printf("%d\n", *entry.Code);
        ++issued;
    }
    return issued == count ? 0 : 1;
}
