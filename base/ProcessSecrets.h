#pragma once

namespace tessel {

// A process that holds keys leaves no memory image behind: no core dump on Linux (not
// dumpable, which also keeps other processes of the user from reading its memory, and a core
// size limit of 0, since some systems' core handlers ignore one of the two); on Windows no error
// report on a fault, and none with the heap should one be made. Called once at start, before any
// key is read.
void KeepSecretsOutOfDumps();

}  // namespace tessel
