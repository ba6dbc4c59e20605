// The settings-file reader on any text: a result for every input, and no key digits in a problem.
#include <cctype>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "desk/SettingsFile.h"

namespace {

// A run this long of a line's hex digits is taken as a piece of a key when a problem repeats it.
constexpr size_t kPieceDigits = 8;

bool IsHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// The text with the separators a key may be written with taken out, in upper case, so that a key
// quoted with other separators or in other letter case is still found.
std::string Folded(std::string_view text) {
    std::string folded;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '.' || c == '-' || c == ':') continue;
        folded += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return folded;
}

std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\f\v");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\f\v") - first + 1);
}

std::string Lowered(std::string_view text) {
    std::string lowered;
    for (char c : text) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

// Every kPieceDigits-long window of the runs of hex digits in folded text.
std::set<std::string> Pieces(const std::string& folded) {
    std::set<std::string> pieces;
    size_t run = 0;
    for (size_t i = 0; i < folded.size(); ++i) {
        run = IsHexDigit(folded[i]) ? run + 1 : 0;
        if (run >= kPieceDigits) pieces.insert(folded.substr(i + 1 - kPieceDigits, kPieceDigits));
    }
    return pieces;
}

// The lines that could hold the key: those under [keys] and those with half a key's digits or
// more. A piece that also stands in another line may be quoted from there.
std::set<std::string> KeyPieces(std::string_view text) {
    std::set<std::string> secret;
    std::set<std::string> open;
    bool inKeys = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::string folded = Folded(line);
        const std::string_view trimmed = Trimmed(line);
        if (!trimmed.empty() && trimmed.front() == '[') {
            // The section the reader takes from the header: what stands between the brackets.
            inKeys = trimmed.size() >= 2 && trimmed.back() == ']' &&
                     Lowered(Trimmed(trimmed.substr(1, trimmed.size() - 2))) == "keys";
        }
        size_t digits = 0;
        for (char c : line)
            if (IsHexDigit(c)) ++digits;
        for (const std::string& piece : Pieces(folded))
            (inKeys || digits >= 16 ? secret : open).insert(piece);
    }
    for (const std::string& piece : open) secret.erase(piece);
    return secret;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const tessel::AppSettings settings = tessel::ParseSettingsText(text);
    for (const auto& [number, path] : settings.Ports) {
        if (number < 1 || number > 255) std::abort();
    }
    std::vector<std::string> said = settings.Problems;
    said.push_back(settings.KeyProblem);
    said.push_back(settings.WorkKeyProblem);
    const std::set<std::string> secret = KeyPieces(text);
    for (const std::string& problem : said) {
        const std::string folded = Folded(problem);
        for (const std::string& piece : secret)
            if (folded.find(piece) != std::string::npos) std::abort();
    }
    return 0;
}
