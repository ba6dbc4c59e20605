#pragma once

#include <string>

namespace tessel {

// Who records: the workstation's host name and the operating-system account of the program.
struct RegisterIdentity {
    std::string Workstation;
    std::string User;
};

// The account is the one the program runs as (its effective user), whatever the environment
// says: USER, USERNAME and LOGNAME are anyone's to set. An account with no name is recorded by
// its number, never as empty.
RegisterIdentity CurrentIdentity();

}  // namespace tessel
