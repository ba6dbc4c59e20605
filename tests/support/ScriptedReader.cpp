#include "tests/support/ScriptedReader.h"

#include <gtest/gtest.h>

namespace tessel::test {

namespace {

// Bitwise CRC-16/X-25 register step, written from the polynomial rather than the link's code.
uint16_t Step(uint16_t crc, uint8_t value) {
    crc ^= value;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
    return crc;
}

uint16_t Register(const Bytes& bytes) {
    uint16_t crc = 0xFFFF;
    for (uint8_t b : bytes) crc = Step(crc, b);
    return crc;
}

}  // namespace

Bytes WithCrc(Bytes content) {
    const uint16_t check = static_cast<uint16_t>(~Register(content));
    content.push_back(static_cast<uint8_t>(check & 0xFF));
    content.push_back(static_cast<uint8_t>(check >> 8));
    return content;
}

Bytes Framed(const Bytes& content) {
    Bytes wire{0xFD};
    for (uint8_t b : content) {
        if (b >= 0xFD) {
            wire.push_back(0xFF);
            wire.push_back(static_cast<uint8_t>(0xFF - b));
        } else {
            wire.push_back(b);
        }
    }
    wire.push_back(0xFE);
    return wire;
}

Bytes ReplyFrame(uint8_t sequence, uint8_t command, const Bytes& data) {
    Bytes content{sequence, command};
    content.insert(content.end(), data.begin(), data.end());
    return Framed(WithCrc(content));
}

Bytes StatusFrame(uint8_t sequence, uint8_t status) {
    return Framed(WithCrc({sequence, 0x2A, status}));
}

std::vector<uint8_t> ScriptedReader::CommandsAt(uint32_t baud) const {
    std::vector<uint8_t> commands;
    for (const auto& frame : Frames)
        if (frame.Baud == baud) commands.push_back(frame.Command);
    return commands;
}

void ScriptedReader::HostSetBaudRate(uint32_t baud) {
    baud_ = baud;
    Rates.push_back(baud);
}

void ScriptedReader::HostWrote(const uint8_t* data, size_t length) {
    Writes.emplace_back(data, data + length);
    WriteTimes.push_back(clock_.NowMs());
    for (size_t i = 0; i < length; ++i) {
        const uint8_t b = data[i];
        if (b == 0xFD) {
            incoming_.clear();
            inFrame_ = true;
            escape_ = false;
        } else if (!inFrame_) {
            ADD_FAILURE() << "host byte outside a frame: " << int(b);
        } else if (escape_) {
            EXPECT_LE(b, 0x02) << "host sent a bad escape";
            incoming_.push_back(static_cast<uint8_t>(0xFF - b));
            escape_ = false;
        } else if (b == 0xFF) {
            escape_ = true;
        } else if (b == 0xFE) {
            inFrame_ = false;
            EXPECT_GE(incoming_.size(), 4u);
            EXPECT_EQ(Register(incoming_), 0xF0B8) << "host frame with a bad CRC";
            if (incoming_.size() < 4) continue;
            HostFrame frame{incoming_[0], incoming_[1],
                            Bytes(incoming_.begin() + 2, incoming_.end() - 2), baud_};
            Frames.push_back(frame);
            if (AnswerBaud == 0 || baud_ == AnswerBaud) Understood(frame);
        } else {
            incoming_.push_back(b);
        }
    }
}

void ScriptedReader::Understood(const HostFrame& frame) {
    if (SilentFrames > 0) {
        --SilentFrames;
        return;
    }
    Bytes answer;
    if (!Script.empty()) {
        answer = Script.front()(frame);
        Script.pop_front();
    } else {
        answer = DefaultAnswer(frame);
    }
    pending_.insert(pending_.end(), answer.begin(), answer.end());
}

Bytes ScriptedReader::DefaultAnswer(const HostFrame& frame) {
    switch (frame.Command) {
        case 0x00: {
            Bytes id(40, 0x00);
            id[21] = 0x1C;
            id[22] = 0x03;
            id[23] = 0x00;
            for (int i = 0; i < 4; ++i) id[32 + i] = Version[i];
            return ReplyFrame(frame.Sequence, 0x00, id);
        }
        case 0x01:
            if (FollowsSwitch && frame.Data == Bytes{0x02, 0x07}) AnswerBaud = 115200;
            return StatusFrame(frame.Sequence, 0x00);
        default:
            return ReplyFrame(frame.Sequence, frame.Command, frame.Data);
    }
}

bool ScriptedReader::HostRead(uint8_t& byte, uint32_t timeoutMs, uint32_t& waitedMs) {
    if (pending_.empty() || ByteDelayMs > timeoutMs) {
        waitedMs = timeoutMs;
        return false;
    }
    byte = pending_.front();
    pending_.pop_front();
    waitedMs = ByteDelayMs;
    return true;
}

}  // namespace tessel::test
