// Writes host entries (and optionally a group of all their cameras) into the
// connection directory of the current profile, and names the entry the desk
// connects at start:
//
//   kx_deskentries [--user U] [--password P] [--group NAME] [--connect NAME]
//                  NAME=ADDRESS:PORT[/CAMERAS] ...
//
// The directory is loaded and saved through its own stores (the host database
// in the data folder, groups in the registry), so KX_DATA_DIR and
// KX_REGISTRY_DIR choose the profile. An entry of the same name is replaced.
// --connect sets "AutoConnect" and "AutoConnectEntry" (a host or the group).
// Nothing is saved when the directory could not be loaded.
#include "client/core/ProgramGlobals.h"
#include "client/core/Settings.h"
#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/GroupEntry.h"
#include "client/directory/HostEntry.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

struct HostArg {
    std::string name;
    std::string address;
    uint32_t port = 0;
    int cameras = 4;
};

struct Args {
    std::string user = "operator";
    std::string password = "secret";
    std::string group;
    std::string connect;
    std::vector<HostArg> hosts;
};

std::optional<long> Number(const std::string& text, long low, long high) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// NAME=ADDRESS:PORT or NAME=ADDRESS:PORT/CAMERAS
std::optional<HostArg> ParseHost(const std::string& text) {
    const size_t equals = text.find('=');
    const size_t colon = text.rfind(':');
    if (equals == std::string::npos || equals == 0 || colon == std::string::npos || colon <= equals + 1) {
        return std::nullopt;
    }
    HostArg host;
    host.name = text.substr(0, equals);
    host.address = text.substr(equals + 1, colon - equals - 1);
    std::string port = text.substr(colon + 1);
    if (const size_t slash = port.find('/'); slash != std::string::npos) {
        const auto cameras = Number(port.substr(slash + 1), 1, tagHOSTENTRY::kCameraRecords);
        if (!cameras) {
            return std::nullopt;
        }
        host.cameras = static_cast<int>(*cameras);
        port.resize(slash);
    }
    const auto value = Number(port, 1, 65535);
    if (!value) {
        return std::nullopt;
    }
    host.port = static_cast<uint32_t>(*value);
    return host;
}

std::optional<Args> Parse(int argc, char** argv) {
    Args args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--user" && hasValue) {
            args.user = argv[++i];
        } else if (arg == "--password" && hasValue) {
            args.password = argv[++i];
        } else if (arg == "--group" && hasValue) {
            args.group = argv[++i];
        } else if (arg == "--connect" && hasValue) {
            args.connect = argv[++i];
        } else if (auto host = ParseHost(arg)) {
            args.hosts.push_back(std::move(*host));
        } else {
            return std::nullopt;
        }
    }
    if (args.hosts.empty()) {
        return std::nullopt;
    }
    return args;
}

// The smallest layout with room for every camera.
int32_t LayoutCount(int cameras) {
    for (const int32_t count : {1, 4, 6, 8, 9, 10, 13, 16, 20, 25, 28, 36, 40, 48}) {
        if (cameras <= count) {
            return count;
        }
    }
    return 64;
}

std::unique_ptr<tagHOSTENTRY> MakeHost(const HostArg& host, const Args& args) {
    auto entry = std::make_unique<tagHOSTENTRY>();
    entry->Name = host.name;
    entry->Phone = host.address;
    entry->Connection = kConnectionTcpIp;
    entry->IsUserDefinedPort = 1;
    entry->IPProtocolPort = host.port;
    entry->Login = args.user;
    entry->Password = args.password;
    entry->VCompressorID = 0x67706a6d; // "mjpg"
    return entry;
}

std::unique_ptr<tagGROUPENTRY> MakeGroup(const Args& args) {
    auto group = std::make_unique<tagGROUPENTRY>();
    group->Name = args.group;
    int index = 0;
    for (const HostArg& host : args.hosts) {
        for (int camera = 0; camera < host.cameras && index < 64; ++camera) {
            auto cell = std::make_unique<tagCAMERAENTRY>();
            cell->Index = index++;
            cell->HostName = host.name;
            cell->ID = camera;
            group->Cells.push_back(std::move(cell));
        }
    }
    group->CameraView = LayoutCount(index);
    return group;
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<Args> args = Parse(argc, argv);
    if (!args) {
        std::fprintf(stderr,
                     "usage: %s [--user U] [--password P] [--group NAME] [--connect NAME] "
                     "NAME=ADDRESS:PORT[/CAMERAS] ...\n",
                     argv[0]);
        return 2;
    }
    // Monitoring mode loads and saves nothing by itself: both are done here,
    // where a failure can be seen.
    CConnectionEntryMngr directory(true);
    directory.LoadEntries();
    if (!directory.EnableControlButtons) {
        std::fprintf(stderr, "kx_deskentries: the connection directory could not be read; nothing was written\n");
        return 1;
    }
    for (const HostArg& host : args->hosts) {
        while (directory.IsEntryNameUsed(host.name)) {
            directory.DeleteEntry(host.name);
        }
        directory.AppendHostEntry(MakeHost(host, *args));
        std::printf("host \"%s\": %s port %u, %d cameras\n", host.name.c_str(), host.address.c_str(), host.port,
                    host.cameras);
    }
    if (!args->group.empty()) {
        while (directory.IsEntryNameUsed(args->group)) {
            directory.DeleteEntry(args->group);
        }
        const tagGROUPENTRY* group = directory.AppendGroupEntry(MakeGroup(*args));
        std::printf("group \"%s\": %zu cameras\n", group->Name.c_str(), group->Cells.size());
    }
    directory.SaveEntries();
    // Read back what was saved: the stores report no failure by themselves.
    CConnectionEntryMngr saved(true);
    saved.LoadEntries();
    for (const HostArg& host : args->hosts) {
        const tagHOSTENTRY* entry = saved.GetHostEntryByName(host.name, 0);
        if (entry == nullptr || entry->IPProtocolPort != host.port || entry->Phone != host.address) {
            std::fprintf(stderr, "kx_deskentries: host \"%s\" was not saved (see KXExceptions.log)\n",
                         host.name.c_str());
            return 1;
        }
    }
    if (!args->group.empty() && saved.GetGroupEntryByName(args->group) == nullptr) {
        std::fprintf(stderr, "kx_deskentries: group \"%s\" was not saved (see KXExceptions.log)\n",
                     args->group.c_str());
        return 1;
    }
    if (!args->connect.empty()) {
        if (!directory.IsEntryNameUsed(args->connect)) {
            std::fprintf(stderr, "kx_deskentries: no entry \"%s\" to connect at start\n", args->connect.c_str());
            return 1;
        }
        const bool written = RegSetBool(g_strSettingsKey, "AutoConnect", true) &&
                             RegSetString(g_strSettingsKey, "AutoConnectEntry", args->connect.c_str());
        if (!written) {
            std::fprintf(stderr, "kx_deskentries: the auto-connect settings could not be written\n");
            return 1;
        }
        std::printf("connects \"%s\" at start\n", args->connect.c_str());
    }
    return 0;
}
