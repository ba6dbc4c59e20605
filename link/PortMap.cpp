#include "link/PortMap.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace tessel {

namespace {

constexpr std::string_view kFamilies[] = {"ttyUSB", "ttyACM", "ttyS"};

// The number after the family prefix; false when the rest of the name is not all digits.
bool DeviceNumber(std::string_view name, std::string_view family, unsigned long& number) {
    if (name.size() <= family.size() || name.substr(0, family.size()) != family) return false;
    const std::string_view digits = name.substr(family.size());
    if (digits.size() > 9) return false;
    number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<unsigned long>(c - '0');
    }
    return true;
}

}  // namespace

std::vector<std::string> SerialDeviceNames(const std::string& devDir) {
    std::vector<std::pair<unsigned long, std::string>> found[std::size(kFamilies)];
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(devDir, error)) {
        const std::string name = entry.path().filename().string();
        for (size_t family = 0; family < std::size(kFamilies); ++family) {
            unsigned long number = 0;
            if (DeviceNumber(name, kFamilies[family], number)) {
                found[family].emplace_back(number, name);
                break;
            }
        }
    }
    std::vector<std::string> names;
    for (auto& family : found) {
        std::sort(family.begin(), family.end());
        for (auto& [number, name] : family) names.push_back(std::move(name));
    }
    return names;
}

PortMap PortMap::FromDevices(const std::string& devDir) {
    std::map<uint32_t, std::string> entries;
    uint32_t number = 1;
    for (const std::string& name : SerialDeviceNames(devDir))
        entries[number++] = (std::filesystem::path(devDir) / name).string();
    return PortMap(std::move(entries));
}

std::string PortMap::DevicePath(uint32_t portNumber) const {
    auto found = entries_.find(portNumber);
    return found == entries_.end() ? std::string() : found->second;
}

}  // namespace tessel
