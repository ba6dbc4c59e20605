#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "card/ChannelState.h"
#include "card/SecureSession.h"
#include "link/LinkState.h"
#include "station/KnownKeys.h"
#include "tests/reliability/KeyLeakFinder.h"
#include "tests/support/WorkstationRig.h"

namespace tessel::test {

// The link's window that also notes the session keys in force whenever the link writes: every
// authentication is followed by a log line, so no session key goes unseen.
class SessionWatchingWindow : public LinkWindow {
  public:
    SessionWatchingWindow(RecordingWindow& inner, const SecureSession& session)
        : inner_(inner), session_(session) {}

    std::vector<std::array<uint8_t, 16>> SessionKeys;

    void SetStatusText(const std::string& text) override {
        Note();
        inner_.SetStatusText(text);
    }
    void AppendLog(const std::string& line) override {
        Note();
        inner_.AppendLog(line);
    }
    void SetPortPath(const std::string& path) override { inner_.SetPortPath(path); }

  private:
    void Note() {
        for (const uint8_t* key : {session_.Kenc, session_.Kmac}) {
            std::array<uint8_t, 16> copy;
            std::copy(key, key + 16, copy.begin());
            if (SessionKeys.empty() || SessionKeys.back() != copy) SessionKeys.push_back(copy);
        }
    }

    RecordingWindow& inner_;
    const SecureSession& session_;
};

// Notes the command of every frame the reader receives.
class CommandLog : public vreader::ReaderTrace {
  public:
    std::vector<uint8_t> Commands;  // by frame number - 1
    void HostFrame(uint32_t, const vreader::HostFrame& frame) override {
        Commands.push_back(frame.Command);
    }
    void Reply(uint32_t, uint8_t, uint8_t, const std::vector<uint8_t>&,
               std::optional<uint8_t>) override {}
    void Event(uint32_t, const char*) override {}
};

// A fresh program: the workstation on the in-process virtual reader, the scripted operator and
// a window that watches the session keys.
struct ReliabilityRig : WorkstationRig {
    SessionWatchingWindow Watcher{Window, StateOf(Channel).Session};

    ReliabilityRig() { SetLinkWindow(Link, &Watcher); }

    // Every key material that must stay out of what the program shows, logs or writes.
    KeyLeakFinder SecretKeys() const {
        KeyLeakFinder finder;
        for (int slot : {4, 5, 6}) {
            finder.AddKey("key slot " + std::to_string(slot),
                          KeySlot(Channel, static_cast<uint8_t>(slot)).data());
        }
        finder.AddKey("transport key", kTransportKey.data());
        for (size_t i = 0; i < kTestKeys.size(); ++i) {
            finder.AddKey("test key " + std::to_string(i + 1), kTestKeys[i].data());
        }
        finder.AddKey("default programming key", kDefaultProgrammingKey.data());
        for (const auto& key : Watcher.SessionKeys) finder.AddKey("session key", key.data());
        return finder;
    }

    // Leaks in the traffic log, the link's status texts, the messages, the card statuses and the
    // card test report.
    std::vector<std::string> Leaks() const {
        const KeyLeakFinder finder = SecretKeys();
        std::vector<std::string> leaks;
        for (const auto& line : Window.LogLines) finder.Check("traffic log", line, true, leaks);
        for (const auto& text : Window.StatusTexts) finder.Check("status", text, false, leaks);
        for (const auto& m : Ui.Messages) finder.Check("message", m.Text, false, leaks);
        for (const auto& text : Ui.CardStatuses) finder.Check("card status", text, false, leaks);
        for (const auto& line : Ui.Report) finder.Check("card test memo", line, false, leaks);
        return leaks;
    }
};

}  // namespace tessel::test
