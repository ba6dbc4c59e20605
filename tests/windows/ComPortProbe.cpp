// Identifies the reader on COMn through the Win32 serial port and prints what the link shows.
// Run under Wine with COMn mapped to the pseudo-terminal of tessel-vreader, it drives the Win32
// communications calls against the real reader protocol. Exit status 0 when the reader answered
// and the status bar names it at COMn.
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "link/ExecuteCommand.h"
#include "link/LinkState.h"
#include "link/LinkWindow.h"
#include "link/ReaderLink.h"

namespace {

class PrintingWindow : public tessel::LinkWindow {
  public:
    void SetStatusText(const std::string& text) override {
        status = text;
        std::printf("status: %s\n", text.c_str());
    }
    void AppendLog(const std::string& line) override { std::printf("log: %s\n", line.c_str()); }
    void SetPortPath(const std::string& path) override { std::printf("port: %s\n", path.c_str()); }

    std::string status;
};

}  // namespace

int main(int argc, char** argv) {
    const long port = argc == 2 ? std::strtol(argv[1], nullptr, 10) : 0;
    if (port < 1 || port > 255) {
        std::fprintf(stderr, "usage: tessel_com_probe PORT-NUMBER (1..255)\n");
        return 2;
    }
    PrintingWindow window;
    bool named = false;
    bool found = false;
    {
        tessel::ReaderLink link;  // the system's ports: \\.\COMn
        tessel::SetLinkWindow(link, &window);
        tessel::StateOf(link).PortNumber = static_cast<uint32_t>(port);
        found = tessel::FindReader(link);
        const std::regex reader("Reader [0-9a-f]{2}(\\.[0-9a-f]{2}){3} at COM" +
                                std::to_string(port));
        named = std::regex_match(window.status, reader);
        std::printf("reader found: %s\n", found ? "yes" : "no");
        std::fflush(stdout);
    }  // the link closes the reader on its way out
    return found && named ? 0 : 1;
}
