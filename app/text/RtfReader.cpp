/*
 * Turns RTF bytes into paragraphs of formatted UTF-8 runs in a single pass. Control words change
 * the current group's state, which an opening brace saves on a stack and its closing brace
 * restores. Plain bytes, escapes and symbol words become characters that go through Character,
 * which joins surrogate halves, and Emit, which adds them to the last paragraph. Skipped groups
 * run through the same parser, so that their braces stay matched, but their text is dropped.
 */
#include "app/text/RtfReader.h"

#include <algorithm>
#include <array>

namespace tessel {

namespace {

// Deeper nesting than this is not a help page; the extra levels share their parent's state.
constexpr size_t kMaxDepth = 256;
// Bounds the part of a word that is compared. The names known here are shorter, so a word cut to
// this length matches none of them, while its remaining letters are still consumed.
constexpr size_t kMaxControlWord = 32;
// Applied after each digit: the value before the next digit is at most this, so times ten plus
// nine fits int64_t, and the final value fits int with either sign.
constexpr int64_t kParameterLimit = 1'000'000'000;

// Code page 1251, bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F.
constexpr std::array<char16_t, 64> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// What becomes of the current group's content: shown, read as colour entries, or dropped.
enum class Destination { Text, ColorTable, Skip };

// What a brace saves and restores as a whole. The pending skip, a waiting surrogate half and the
// colour table are not here, because they belong to the stream and not to a group.
struct GroupState {
    Destination Dest = Destination::Text;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    int HalfPoints = 24;
    int ColorIndex = 0;
    int UnicodeSkip = 1;
    RtfAlignment Alignment = RtfAlignment::Left;
};

// The match is exact and case-sensitive. A destination missing from this list has its text shown,
// unless \* marks its group.
bool IsSkippedDestination(std::string_view word) {
    static constexpr std::string_view kSkipped[] = {"fonttbl",
                                                    "stylesheet",
                                                    "info",
                                                    "pict",
                                                    "header",
                                                    "headerl",
                                                    "headerr",
                                                    "headerf",
                                                    "footer",
                                                    "footerl",
                                                    "footerr",
                                                    "footerf",
                                                    "object",
                                                    "listtable",
                                                    "listoverridetable",
                                                    "rsidtbl",
                                                    "generator",
                                                    "themedata",
                                                    "colorschememapping",
                                                    "latentstyles",
                                                    "datastore",
                                                    "xmlnstbl",
                                                    "mmathPr",
                                                    "filetbl",
                                                    "revtbl",
                                                    "footnote",
                                                    "fldinst",
                                                    "shppict",
                                                    "nonshppict",
                                                    "shp",
                                                    "annotation",
                                                    "private"};
    return std::find(std::begin(kSkipped), std::end(kSkipped), word) != std::end(kSkipped);
}

// Appends one code point in one to four bytes: U+0416 takes the second branch and gives 0xD0 0x96.
// The caller must not pass a surrogate half; Character replaces lone ones beforehand.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Gives -1 for a character that is no hex digit, which ControlSequence uses to detect a malformed
// escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Serves for one Run, which moves the document out. It holds a view of the input, so the bytes
// must outlive it.
class Reader {
  public:
    // A paragraph exists from the start, so Paragraphs.back() is valid before the first \par.
    explicit Reader(std::string_view rtf) : in_(rtf) { document_.Paragraphs.emplace_back(); }

    RtfDocument Run() {
        while (pos_ < in_.size()) {
            const char c = in_[pos_++];
            switch (c) {
                case '{':
                    OpenGroup();
                    break;
                case '}':
                    CloseGroup();
                    break;
                case '\\':
                    ControlSequence();
                    break;
                case '\r':
                case '\n':
                    break;
                case '\t':
                    Character(U'\t');
                    break;
                default:
                    Byte(static_cast<uint8_t>(c));
                    break;
            }
        }
        // Input may end after a high surrogate half. It must be flushed before the check for empty
        // runs, since it can be the last paragraph's only character.
        FlushSurrogate();
        auto& paragraphs = document_.Paragraphs;
        // \par opens the next paragraph at once, so a closing \par leaves an empty one, dropped
        // here: "A\par B\par" gives two paragraphs. A single empty paragraph stays, so the result
        // has at least one.
        if (paragraphs.back().Runs.empty()) {
            if (paragraphs.size() > 1) paragraphs.pop_back();
        } else {
            paragraphs.back().Alignment = state_.Alignment;
        }
        return std::move(document_);
    }

  private:
    void OpenGroup() {
        pendingSkip_ = 0;
        // Levels past the limit are counted but not saved, so the stack stays bounded whatever the
        // input.
        if (stack_.size() >= kMaxDepth) {
            ++overflow_;
            return;
        }
        stack_.push_back(state_);
    }

    void CloseGroup() {
        pendingSkip_ = 0;
        // The innermost open groups are the uncounted-for ones, so they close first. With 258 open
        // groups, the first two closing braces only lower the count and the third restores a saved
        // state.
        if (overflow_ > 0) {
            --overflow_;
            return;
        }
        if (stack_.empty()) return;  // a stray "}" closes nothing
        // Keeps a last colour that has no ";" after it. This must come before the state is
        // restored, since the test needs the group's own destination.
        if (state_.Dest == Destination::ColorTable && colorStarted_) FinishColor();
        state_ = stack_.back();
        stack_.pop_back();
    }

    // Called with the position just after the backslash. A letter starts a control word; another
    // sign is a complete control symbol by itself. A backslash at the very end of the input is
    // ignored.
    void ControlSequence() {
        if (pos_ >= in_.size()) return;
        const char c = in_[pos_];
        if (IsLetter(c)) {
            ControlWord();
            return;
        }
        ++pos_;
        switch (c) {
            // Two hex digits give one byte, which then counts like a plain one: \'c6 is 12 * 16 +
            // 6 = 198, shown as U+0416. If a digit is wrong or absent, the escape gives nothing
            // and what follows is read as ordinary input.
            case '\'': {
                const int high = pos_ < in_.size() ? HexValue(in_[pos_]) : -1;
                const int low = pos_ + 1 < in_.size() ? HexValue(in_[pos_ + 1]) : -1;
                if (high < 0 || low < 0) return;
                pos_ += 2;
                Byte(static_cast<uint8_t>(high * 16 + low));
                return;
            }
            case '\\':
            case '{':
            case '}':
                Character(static_cast<char32_t>(c));
                return;
            case '~':
                Character(U'\u00A0');
                return;
            case '_':
                Character(U'\u2011');
                return;
            // Skips the rest of the group whatever word comes next; the closing brace brings the
            // outer destination back.
            case '*':
                state_.Dest = Destination::Skip;
                return;
            // A backslash before a line break means \par. In a CR LF pair the LF is left for Run,
            // which ignores it, so the pair ends one paragraph and not two.
            case '\r':
            case '\n':
                Word("par", false, 0);
                return;
            default:
                if (pendingSkip_ > 0) --pendingSkip_;
                return;
        }
    }

    void ControlWord() {
        const size_t start = pos_;
        while (pos_ < in_.size() && IsLetter(in_[pos_])) ++pos_;
        const std::string_view word = in_.substr(start, std::min(pos_ - start, kMaxControlWord));
        bool hasParameter = false;
        bool negative = false;
        int64_t parameter = 0;
        if (pos_ < in_.size() && in_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        while (pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9') {
            hasParameter = true;
            parameter = std::min(parameter * 10 + (in_[pos_] - '0'), kParameterLimit);
            ++pos_;
        }
        // One space belongs to the control word as its delimiter and is swallowed; a second one is
        // text.
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
        Word(word, hasParameter, static_cast<int>(negative ? -parameter : parameter));
    }

    void Word(std::string_view word, bool hasParameter, int parameter) {
        // Comes before the destination checks: a whole control word counts as one skipped
        // character and must have no effect.
        if (pendingSkip_ > 0) {
            --pendingSkip_;
            return;
        }
        // A switch word is on without a number: \b and \b1 turn bold on, \b0 turns it off.
        const bool on = !hasParameter || parameter != 0;
        if (state_.Dest == Destination::ColorTable) {
            const uint8_t value = static_cast<uint8_t>(std::clamp(parameter, 0, 255));
            if (word == "red")
                currentColor_.Red = value;
            else if (word == "green")
                currentColor_.Green = value;
            else if (word == "blue")
                currentColor_.Blue = value;
            else
                return;
            // Marks that the entry names a colour, so FinishColor can tell it from an empty entry.
            colorStarted_ = true;
            return;
        }
        // Nothing inside a skipped group may set the destination again, or its content would begin
        // to show halfway.
        if (state_.Dest == Destination::Skip) return;

        if (IsSkippedDestination(word))
            state_.Dest = Destination::Skip;
        else if (word == "colortbl")
            StartColorTable();
        else if (word == "par")
            EndParagraph();
        else if (word == "line")
            Character(U'\u2028');
        else if (word == "tab")
            Character(U'\t');
        else if (word == "b")
            state_.Bold = on;
        else if (word == "i")
            state_.Italic = on;
        else if (word == "ul")
            state_.Underline = on;
        else if (word == "ulnone")
            state_.Underline = false;
        else if (word == "fs")
            state_.HalfPoints = hasParameter ? std::clamp(parameter, 2, 800) : 24;
        else if (word == "cf")
            state_.ColorIndex = std::max(parameter, 0);
        else if (word == "plain")
            PlainCharacters();
        else if (word == "pard")
            state_.Alignment = RtfAlignment::Left;
        else if (word == "ql")
            state_.Alignment = RtfAlignment::Left;
        else if (word == "qc")
            state_.Alignment = RtfAlignment::Centre;
        else if (word == "qr")
            state_.Alignment = RtfAlignment::Right;
        else if (word == "qj")
            state_.Alignment = RtfAlignment::Justify;
        else if (word == "uc")
            state_.UnicodeSkip = std::clamp(parameter, 0, 16);
        else if (word == "u")
            Unicode(parameter);
        else if (word == "lquote")
            Character(U'\u2018');
        else if (word == "rquote")
            Character(U'\u2019');
        else if (word == "ldblquote")
            Character(U'\u201C');
        else if (word == "rdblquote")
            Character(U'\u201D');
        else if (word == "emdash")
            Character(U'\u2014');
        else if (word == "endash")
            Character(U'\u2013');
        else if (word == "bullet")
            Character(U'\u2022');
    }

    void PlainCharacters() {
        state_.Bold = state_.Italic = state_.Underline = false;
        state_.HalfPoints = 24;
        state_.ColorIndex = 0;
    }

    // A later table replaces the earlier one. Runs already made keep their colours, since Emit
    // copies the colour into the run.
    void StartColorTable() {
        state_.Dest = Destination::ColorTable;
        colors_.clear();
        currentColor_ = {};
        colorStarted_ = false;
    }

    // The position in the list is the number that \cf uses. For ";\red255\green0\blue0;" entry 0
    // has no colour, meaning the default, and entry 1 is red.
    void FinishColor() {
        colors_.push_back(colorStarted_ ? std::optional<RtfColor>(currentColor_) : std::nullopt);
        currentColor_ = {};
        colorStarted_ = false;
    }

    // RTF writes the 16-bit unit as a signed number: -10179 becomes 55357, which is 0xD83D.
    // Characters above U+FFFF come as two such words, which Character joins.
    void Unicode(int parameter) {
        char32_t c = static_cast<char32_t>(parameter < 0 ? parameter + 65536 : parameter) & 0xFFFF;
        Character(c);
        pendingSkip_ = state_.UnicodeSkip;
    }

    void Byte(uint8_t b) {
        if (pendingSkip_ > 0) {
            --pendingSkip_;
            return;
        }
        // In the colour table a semicolon ends an entry; other bytes mean nothing there.
        if (state_.Dest == Destination::ColorTable) {
            if (b == ';') FinishColor();
            return;
        }
        Character(b < 0x80 ? static_cast<char32_t>(b) : Cp1251ToUnicode(b));
    }

    // Puts out one UTF-16 unit or holds it back. A high half waits for the next character: with a
    // low half it makes one code point, otherwise U+FFFD stands for it and the new character is
    // handled as usual.
    void Character(char32_t c) {
        if (state_.Dest != Destination::Text) return;
        if (highSurrogate_ != 0) {
            const char32_t high = highSurrogate_;
            highSurrogate_ = 0;
            if (c >= 0xDC00 && c <= 0xDFFF) {
                // For 0xD83D and 0xDE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                Emit(0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00));
                return;
            }
            Emit(U'\uFFFD');
        }
        if (c >= 0xD800 && c <= 0xDBFF) {
            highSurrogate_ = c;
            return;
        }
        Emit(c >= 0xDC00 && c <= 0xDFFF ? U'\uFFFD' : c);
    }

    void Emit(char32_t c) {
        auto& runs = document_.Paragraphs.back().Runs;
        RtfRun format;
        format.Bold = state_.Bold;
        format.Italic = state_.Italic;
        format.Underline = state_.Underline;
        format.HalfPoints = state_.HalfPoints;
        const auto index = static_cast<size_t>(state_.ColorIndex);
        // A number beyond the table, like an entry without colour, leaves the run in the default
        // text colour.
        if (index < colors_.size()) format.Color = colors_[index];
        // A new run starts only where the format changes, so "a\b b\b0 c" gives three runs however
        // many words set the state in between.
        if (runs.empty() || !SameFormat(runs.back(), format)) runs.push_back(std::move(format));
        AppendUtf8(runs.back().Text, c);
    }

    // Text is left out on purpose: the run is compared with a bare format that has no text yet.
    static bool SameFormat(const RtfRun& a, const RtfRun& b) {
        return a.Bold == b.Bold && a.Italic == b.Italic && a.Underline == b.Underline &&
               a.HalfPoints == b.HalfPoints && a.Color == b.Color;
    }

    void FlushSurrogate() {
        if (highSurrogate_ == 0) return;
        highSurrogate_ = 0;
        Emit(U'\uFFFD');
    }

    void EndParagraph() {
        if (state_.Dest != Destination::Text) return;
        // Before the new paragraph is added, so that the replacement for a waiting half stays in
        // the paragraph it was read in.
        FlushSurrogate();
        // The alignment in force at \par holds for the whole paragraph, even when it was set after
        // part of the text.
        document_.Paragraphs.back().Alignment = state_.Alignment;
        document_.Paragraphs.emplace_back();
    }

    std::string_view in_;
    size_t pos_ = 0;
    GroupState state_;
    std::vector<GroupState> stack_;
    // Open groups beyond kMaxDepth, whose states are not on the stack.
    size_t overflow_ = 0;
    int pendingSkip_ = 0;
    // A high half waiting for its low half; 0 when none waits.
    char32_t highSurrogate_ = 0;
    // Indexed by the \cf number; nullopt stands for the default colour.
    std::vector<std::optional<RtfColor>> colors_;
    RtfColor currentColor_;
    bool colorStarted_ = false;
    RtfDocument document_;
};

}  // namespace

// Byte 0xFF gives 0x0410 + 0x3F = 0x044F. The table is indexed from 0x80 and covers just the bytes
// between the two ranges that are computed.
char32_t Cp1251ToUnicode(uint8_t b) {
    if (b < 0x80) return b;
    if (b >= 0xC0) return 0x0410 + (b - 0xC0);
    return kCp1251High[b - 0x80];
}

// Blanks before the opening brace are allowed. The brace itself is handed on to the reader, so the
// outermost group is saved and restored like the others. Once the start matches, truncated or
// unbalanced input still gives a document.
std::optional<RtfDocument> ReadRtf(std::string_view rtf) {
    size_t start = 0;
    while (start < rtf.size() &&
           (rtf[start] == ' ' || rtf[start] == '\r' || rtf[start] == '\n' || rtf[start] == '\t'))
        ++start;
    if (rtf.substr(start, 5) != "{\\rtf") return std::nullopt;
    return Reader(rtf.substr(start)).Run();
}

}  // namespace tessel
