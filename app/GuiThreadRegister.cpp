#include "app/GuiThreadRegister.h"

#include "app/OnOwnerThread.h"

GuiThreadRegister::GuiThreadRegister(tessel::CardRegister& cards, QObject* parent)
    : QObject(parent), cards_(cards) {}

bool GuiThreadRegister::EnsureOpen() {
    return AskOwnerThread(this, [this] { return cards_.EnsureOpen(); });
}

std::string GuiThreadRegister::Problem() const {
    auto* self = const_cast<GuiThreadRegister*>(this);
    return AskOwnerThread(self, [self] { return self->cards_.Problem(); });
}

std::optional<int> GuiThreadRegister::HighestCode(int64_t facility) {
    return AskOwnerThread(this, [&] { return cards_.HighestCode(facility); });
}

std::optional<int> GuiThreadRegister::FreeCodeAfter(int64_t facility, int after) {
    return AskOwnerThread(this, [&] { return cards_.FreeCodeAfter(facility, after); });
}

std::optional<tessel::CodeHolder> GuiThreadRegister::Holder(int64_t facility, int code) {
    return AskOwnerThread(this, [&] { return cards_.Holder(facility, code); });
}

tessel::CardRegister::Reservation GuiThreadRegister::ReserveCode(
    const tessel::CardEntry& entry, std::optional<int64_t> replaceHolder) {
    return AskOwnerThread(this, [&] { return cards_.ReserveCode(entry, replaceHolder); });
}

bool GuiThreadRegister::ConfirmCode(int64_t id) {
    return AskOwnerThread(this, [&] { return cards_.ConfirmCode(id); });
}

bool GuiThreadRegister::FailCode(int64_t id, const std::string& cardHolds) {
    return AskOwnerThread(this, [&] { return cards_.FailCode(id, cardHolds); });
}

bool GuiThreadRegister::MarkUnknown(int64_t id, const std::string& cardHolds) {
    return AskOwnerThread(this, [&] { return cards_.MarkUnknown(id, cardHolds); });
}

std::vector<tessel::OpenCode> GuiThreadRegister::OpenCodes(const std::string& uid) {
    return AskOwnerThread(this, [&] { return cards_.OpenCodes(uid); });
}

bool GuiThreadRegister::Record(const tessel::CardEntry& entry) {
    return AskOwnerThread(this, [&] { return cards_.Record(entry); });
}

bool GuiThreadRegister::MarkRemoved(const std::string& uid, const std::vector<std::string>& kinds) {
    return AskOwnerThread(this, [&] { return cards_.MarkRemoved(uid, kinds); });
}

std::vector<tessel::RegisterRow> GuiThreadRegister::Rows(const tessel::RegisterFilter& filter) {
    return AskOwnerThread(this, [&] { return cards_.Rows(filter); });
}
