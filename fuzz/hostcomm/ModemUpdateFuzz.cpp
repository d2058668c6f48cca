// Outside bytes of modem lines and update servers: the first byte chooses
// the modem's answer, the update client's commands after its login, or the
// signature trailer of a downloaded installer.
#include "client/hostcomm/CommandCode.h"
#include "client/hostcomm/ModemProtocol.h"
#include "client/hostcomm/UpdateSignature.h"
#include "client/hostcomm/UpdateSoftware.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

class NullSink : public IUpdateSink {
public:
    void AddStatusLine(const std::string& text) override { lines += text.size(); }
    void OnVersionList() override {}
    void SetProgressRange(uint32_t) override {}
    void SetProgress(uint32_t) override {}
    void SetIndicatorA(bool) override {}
    void SetIndicatorB(bool) override {}
    size_t lines = 0;
};

std::string& BasePath() {
    static std::string base;
    return base;
}

// The folder is in memory: it goes when the run ends, not with the machine.
void RemoveBase() {
    std::error_code ignored;
    std::filesystem::remove_all(BasePath(), ignored);
}

UpdateFiles FuzzFiles() {
    // In memory where the machine has it: every input writes and syncs files.
    std::string& base = BasePath();
    if (base.empty()) {
        char folder[] = "/dev/shm/kx-update-fuzz-XXXXXX";
        char fallback[] = "/tmp/kx-update-fuzz-XXXXXX";
        const char* made = mkdtemp(folder);
        if (made == nullptr) {
            made = mkdtemp(fallback);
        }
        if (made == nullptr) {
            std::abort();
        }
        base = made;
        std::atexit(RemoveBase);
    }
    return {base + "/KXVersions.txt", base + "/Update"};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint8_t mode = data[0] % 3;
    const std::span<const uint8_t> rest(data + 1, size - 1);
    if (mode == 0) {
        const ModemAnswerText answer =
            ClassifyModemAnswer(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
        if (answer.shown.size() > 14 || (answer.code != kAnswerConnect && !answer.rest.empty())) {
            std::abort();
        }
    } else if (mode == 1) {
        // Commands split at each 0xFE, fed to a client that logged in.
        auto sink = std::make_shared<NullSink>();
        CUpdateSoftware client(TRANSPORT_TCPIP, "", sink, FuzzFiles(), 1);
        client.SetRequestedFileName("KXClient");
        // Half the runs as after Download, half with blocks nobody asked for.
        if (!rest.empty() && (rest[0] & 1) != 0) {
            client.RequestFile();
        }
        size_t start = 0;
        for (size_t i = 0; i <= rest.size(); ++i) {
            if (i == rest.size() || rest[i] == 0xFE) {
                if (i > start) {
                    client.OnReceiveCommand(nullptr, rest.data() + start, static_cast<uint32_t>(i - start));
                }
                start = i + 1;
            }
        }
    } else {
        static const plat::Ed25519PublicKey key = *plat::ParseEd25519PublicKey(
            "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
        const UpdateVersion running{5, 4, 3, 0};
        const CheckedUpdate update = CheckUpdateFile(rest, key, "KXClient", running);
        if (update.result == UpdateCheck::Verified &&
            (update.installer.size() >= rest.size() || !(update.version > running) || update.product != "KXClient")) {
            std::abort();
        }
    }
    return 0;
}
