#pragma once

#include "station/Workstation.h"
#include "tests/support/ScriptedOperator.h"
#include "tests/support/VirtualReaderFixture.h"

namespace tessel::test {

// A fresh program's workstation: the card channel on the in-process virtual reader, operated by
// the scripted operator with the form's start values.
struct WorkstationRig : VirtualReaderFixture {
    ScriptedOperator Ui;
    Workstation Station{Channel, Ui};
};

}  // namespace tessel::test
