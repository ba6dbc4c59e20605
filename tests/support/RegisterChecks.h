#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "station/RegisterResult.h"

namespace tessel::test {

// A register call that must have been done; a refusal fails with its reason.
inline ::testing::AssertionResult Done(const RegisterDone& done) {
    if (done) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the register refused: " << done.Reason();
}
template <class T>
::testing::AssertionResult Done(const RegisterResult<T>& result) {
    if (result) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the register failed: " << result.Reason();
}

// A call that must have failed, with a reason that says so.
template <class Result>
::testing::AssertionResult FailsWith(const Result& result, const std::string& reason) {
    if (result) return ::testing::AssertionFailure() << "the register answered";
    if (result.Reason().find(reason) == std::string::npos) {
        return ::testing::AssertionFailure()
               << "the register failed for another reason: " << result.Reason();
    }
    return ::testing::AssertionSuccess();
}

// What a register read answered. A failed read fails the test and reads as nothing, so that a
// failure can never pass for an empty answer.
template <class T>
T Read(RegisterResult<T> result) {
    if (!result) {
        ADD_FAILURE() << "the register failed: " << result.Reason();
        return T{};
    }
    return std::move(result).Value();
}

}  // namespace tessel::test
