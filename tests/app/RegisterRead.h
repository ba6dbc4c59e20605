#pragma once

#include <QTest>
#include <string>
#include <utility>

#include "station/RegisterResult.h"

// What a register read answered, for a Qt test. A failed read fails the test and reads as
// nothing, so that a failure can never pass for an empty answer.
template <class T>
T RegisterRead(tessel::RegisterResult<T> result, const char* file = __builtin_FILE(),
               int line = __builtin_LINE()) {
    if (!result) {
        QTest::qFail(("the register failed: " + result.Reason()).c_str(), file, line);
        return T{};
    }
    return std::move(result).Value();
}
