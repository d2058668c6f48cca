/*
 * Holds the decisions behind the connection wizard, working on a WizardState that the pages share.
 * InitWorkingEntries resets it, and for an edit SetHostEntry or SetGroupEntry then loads the
 * existing record. A host passes through the connection fields and the compression fields, and
 * FinishHost puts it into the directory. A group passes through the host lists, the host check and
 * the camera tree, and FinishGroup writes its cells. The directory changes only in those two
 * finish steps, which also set committed.
 */
#include "client/directory/ConnectionWizardModel.h"

#include <algorithm>
#include <cstring>

#include "client/directory/ConnectionEntryMngr.h"
#include "client/directory/LayoutPreview.h"
#include "client/video/LayoutInfo.h"

namespace wizard {

namespace {

constexpr uint32_t kDefaultPort = 6107;
// The modem quality is the starting value of every working host; InitCompressionFields raises it
// to the TCP/IP quality for a new TCP/IP host.
constexpr uint32_t kModemQuality = 3000;
constexpr uint32_t kTcpQuality = 6000;
constexpr uint32_t kDefaultKeyFrame = 10;
// What "Default" asks of the key-frame spin; the spin holds it at its bound.
constexpr int kDefaultButtonKeyFrame = 25;

// Cuts to at most maxBytes without splitting a UTF-8 character.
std::string Cut(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return std::string(text);
    }
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return std::string(text.substr(0, end));
}

} // namespace

// Set state.edit before this call, since it decides whether the login is filled in. Load an
// existing record and set entryName after it, because both working records and the name are reset
// here. The edit flag and startPage are left alone.
void InitWorkingEntries(WizardState& state, const std::string& newHostLogin) {
    state.workingGroup = tagGROUPENTRY{};
    state.workingHost = tagHOSTENTRY{};
    tagHOSTENTRY& h = state.workingHost;
    if (!state.edit) {
        h.Login = newHostLogin;
    }
    h.Connection = kConnectionTcpIp;
    h.LineCorrection = 0;
    h.DynamicIP = 0;
    h.ReceiveAudio = 0;
    h.SendAudio = 0;
    h.StartRecord = 0;
    h.VCompressorID = kFourCCMjpg;
    h.Quality = kModemQuality;
    h.KeyFrame = kDefaultKeyFrame;
    h.IPProtocolPort = kDefaultPort;
    state.singleMode = true;
    state.committed = false;
    state.entryName.clear();
}

void SetHostEntry(WizardState& state, const tagHOSTENTRY& host) {
    state.workingHost = host;
}

// A group holds its cells and monitors through pointers, so copying them is left to the directory
// instead of a plain assignment.
void SetGroupEntry(WizardState& state, CConnectionEntryMngr& directory, const tagGROUPENTRY& group) {
    directory.CopyGroup(&state.workingGroup, &group);
}

// --- Page 1 ---

HostConnectionFields LoadConnectionFields(const tagHOSTENTRY& host) {
    // The texts are cut to the same limits that StoreConnectionFields applies, so the boxes never
    // show more than would be stored.
    HostConnectionFields f;
    f.name = Cut(host.Name, kMaxName);
    f.phone = Cut(host.Phone, kMaxPhone);
    f.login = Cut(host.Login, kMaxLogin);
    f.password = Cut(host.Password, kMaxPassword);
    f.tcpIp = host.Connection == kConnectionTcpIp;
    f.dynamicIP = host.DynamicIP != 0;
    f.userPort = host.IsUserDefinedPort != 0;
    f.holePunching = host.UseTcpHolePunching != 0;
    f.portText = std::to_string(static_cast<int32_t>(host.IPProtocolPort));
    return f;
}

// Changes the fields as well as reporting the enables, so the caller has to show the fields again
// afterwards. Switching to modem only disables the address and port boxes; their values survive a
// switch back to TCP/IP. The name is read-only while editing because FinishHost uses it to find
// the record it replaces.
HostConnectionEnables ApplyConnectionRules(HostConnectionFields& fields, bool editing) {
    HostConnectionEnables e;
    e.dynamicIP = fields.tcpIp;
    e.userPort = fields.tcpIp;
    e.nameReadOnly = editing;
    // Peer-to-peer is offered only for a host with a dynamic address on the
    // default port.
    if (fields.userPort || !fields.dynamicIP) {
        fields.holePunching = false;
    }
    e.portBox = fields.tcpIp && fields.userPort;
    e.holePunching = fields.tcpIp && fields.dynamicIP && !fields.userPort;
    return e;
}

std::optional<uint32_t> ParsePortText(std::string_view text) {
    text = text.substr(0, std::min(text.size(), kMaxPortText));
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Checking after each digit stops the loop as soon as the number is too big, so value
        // can't overflow. "6107abc" gives 6107, and "65536" gives nothing.
        if (value > 65535) {
            return std::nullopt;
        }
    }
    return static_cast<uint32_t>(value);
}

// The host is overwritten before anything is checked, so after a failed check it already holds the
// new texts. It is the working copy, so the directory is not affected.
HostCheck StoreConnectionFields(const HostConnectionFields& fields, bool editing, const CConnectionEntryMngr& directory,
                                tagHOSTENTRY& host) {
    host.Name = Cut(fields.name, kMaxName);
    host.Login = Cut(fields.login, kMaxLogin);
    host.Password = Cut(fields.password, kMaxPassword);
    host.Phone = Cut(fields.phone, kMaxPhone);
    host.Connection = fields.tcpIp ? kConnectionTcpIp : kConnectionModem;
    host.DynamicIP = fields.dynamicIP ? 1 : 0;
    host.IsUserDefinedPort = fields.userPort ? 1 : 0;
    host.UseTcpHolePunching = fields.holePunching ? 1 : 0;
    const std::optional<uint32_t> port = ParsePortText(fields.portText);
    // A port that does not parse leaves the earlier port in the host, and the check below reports
    // it as a missing field.
    if (port) {
        host.IPProtocolPort = *port;
    }
    if (host.Name.empty() || host.Login.empty() || host.Password.empty() || host.Phone.empty() || !port) {
        return HostCheck::MissingField;
    }
    // An edited host's own name is already in the directory, so the duplicate test applies to new
    // entries only.
    if (!editing && directory.IsEntryNameUsed(host.Name)) {
        return HostCheck::DuplicateName;
    }
    return HostCheck::Ok;
}

// --- Page 2 ---

CompressionFields InitCompressionFields(tagHOSTENTRY& host, bool editing) {
    // Writes into the host itself, so it belongs to the first showing only; a later call would put
    // a new TCP/IP host back to these defaults. Quality goes from 3000 to 6000 here, while a new
    // modem host keeps 3000 and an edited host keeps its stored values.
    if (!editing && host.Connection == kConnectionTcpIp) {
        host.VCompressorID = kFourCCMjpg;
        host.KeyFrame = kDefaultKeyFrame;
        host.Quality = kTcpQuality;
    }
    CompressionFields f;
    // The list has the one item "Motion JPEG".
    f.codec = host.VCompressorID == kFourCCMjpg ? kFourCCMjpg : 0;
    // The upper bound is applied while the value is still unsigned. A stored 4294967295 becomes
    // 9000; cast to int first, it would turn negative and end up at 1000. A stored 0 becomes 1000.
    f.quality = std::clamp(static_cast<int>(std::min<uint32_t>(host.Quality, kQualityMax)), kQualityMin, kQualityMax);
    f.keyFrame = std::clamp(static_cast<int>(std::min<uint32_t>(host.KeyFrame, kKeyFrameMax)), kKeyFrameMin,
                            kKeyFrameMax);
    f.lineCorrection = host.LineCorrection != 0;
    f.receiveAudio = host.ReceiveAudio != 0;
    f.sendAudio = host.SendAudio != 0;
    f.callMe = host.CallMe != 0;
    f.callMePhone = host.CallMePhone;
    f.circHost = host.CircHost != 0;
    return f;
}

CompressionEnables CompressionRules(const CompressionFields& fields, const tagHOSTENTRY& host) {
    CompressionEnables e;
    e.keyFrame = fields.codec == kFourCCVidc;
    e.audio = host.Connection == kConnectionTcpIp;
    // This flag only controls what is shown. FinishHost does not copy it back, so the working host
    // keeps its stored value.
    e.circHostShown = fields.circHost;
    return e;
}

void ApplyCompressionDefaults(CompressionFields& fields, const tagHOSTENTRY& host) {
    if (host.Connection != kConnectionTcpIp) {
        return;
    }
    fields.codec = kFourCCMjpg;
    fields.quality = static_cast<int>(kTcpQuality);
    // The button asks for 25, which the clamp holds at 20. This differs from the 10 a new TCP/IP
    // host starts with.
    fields.keyFrame = std::clamp(kDefaultButtonKeyFrame, kKeyFrameMin, kKeyFrameMax);
}

// Expects a working host that StoreConnectionFields has accepted, as nothing is checked again
// here.
void FinishHost(WizardState& state, const CompressionFields& fields, CConnectionEntryMngr& directory) {
    tagHOSTENTRY& h = state.workingHost;
    h.VCompressorID = fields.codec;
    h.Quality = static_cast<uint32_t>(fields.quality);
    h.KeyFrame = static_cast<uint32_t>(fields.keyFrame);
    h.LineCorrection = fields.lineCorrection ? 1 : 0;
    h.ReceiveAudio = fields.receiveAudio ? 1 : 0;
    h.SendAudio = fields.sendAudio ? 1 : 0;
    h.CallMe = fields.callMe ? 1 : 0;
    h.CallMePhone = fields.callMePhone;
    // The old record is found by name, so it has to go before the new one with the same name is
    // appended. A new host instead reports its name through entryName.
    if (state.edit) {
        directory.DeleteEntry(h.Name);
    } else {
        state.entryName = h.Name;
    }
    // The directory receives its own copy, so the working host stays independent of it.
    directory.AppendHostEntry(std::make_unique<tagHOSTENTRY>(h));
    state.committed = true;
}

// --- Page 3 ---

GroupHostLists LoadGroupHostLists(const CConnectionEntryMngr& directory, const WizardState& state) {
    GroupHostLists lists;
    for (int i = 0; i < directory.GetHostCount(); ++i) {
        const tagHOSTENTRY* host = directory.GetHostEntry(i);
        if (host == nullptr || host->Connection != kConnectionTcpIp) {
            continue;
        }
        // Membership is looked up in the working group, so SetGroupEntry must have run before an
        // edit gets here. With hosts A, B, C and B in the group, available becomes C, A and chosen
        // becomes B.
        const bool member = state.edit && directory.GroupHasHost(&state.workingGroup, host->Name);
        std::vector<HostRow>& list = member ? lists.chosen : lists.available;
        list.insert(list.begin(), HostRow{host->Name, false});
    }
    return lists;
}

void MoveSelectedHosts(std::vector<HostRow>& from, std::vector<HostRow>& to, bool all) {
    if (all) {
        for (HostRow& row : from) {
            row.selected = true;
        }
    }
    // Returning early keeps the target's selection as it was when there is nothing to move.
    if (std::none_of(from.begin(), from.end(), [](const HostRow& r) { return r.selected; })) {
        return;
    }
    for (HostRow& row : to) {
        row.selected = false;
    }
    // Collecting the moved rows first and inserting them as one block keeps their order: a and c
    // selected in a, b, c, moved onto x, give a, c, x. They keep their selected flag, so they are
    // the only selected rows in the target.
    std::vector<HostRow> moved;
    std::vector<HostRow> kept;
    for (HostRow& row : from) {
        (row.selected ? moved : kept).push_back(std::move(row));
    }
    from = std::move(kept);
    to.insert(to.begin(), moved.begin(), moved.end());
}

// For a new group the cut name is put into state.entryName even if a check then fails, and
// FinishGroup later creates the group under it. In an edit nameText is ignored and entryName must
// already hold the group's name. The name is checked before the hosts, so a page with both
// problems reports the name.
GroupCheck CheckGroupPage(WizardState& state, const std::string& nameText, const GroupHostLists& lists,
                          const CConnectionEntryMngr& directory) {
    if (!state.edit) {
        state.entryName = Cut(nameText, kMaxName);
        if (state.entryName.empty()) {
            return GroupCheck::NoName;
        }
        if (directory.IsEntryNameUsed(state.entryName)) {
            return GroupCheck::NameUsed;
        }
    }
    if (lists.chosen.empty()) {
        return GroupCheck::NoHosts;
    }
    return GroupCheck::Ok;
}

// Takes every chosen row, whether it is selected or not, in list order.
std::vector<std::string> ChosenHostNames(const GroupHostLists& lists) {
    std::vector<std::string> names;
    for (const HostRow& row : lists.chosen) {
        names.push_back(row.name);
    }
    return names;
}

// --- Page 4 ---

void HostCheckProgress::Start(const std::vector<std::string>& hostNames) {
    // Starting again discards whatever was still awaited. With an empty list, Done is true at
    // once.
    m_started = true;
    m_anySuccess = false;
    m_waiting = std::multiset<std::string>(hostNames.begin(), hostNames.end());
}

// A failed answer counts as an answer too. After Start with A and B, a failure from A is shown, a
// second answer from A is ignored, and a success from B makes both Done and AnySuccess true. After
// Stop nothing counts any more, but AnySuccess keeps its value.
std::optional<HostAnswerRow> HostCheckProgress::OnHostAnswer(const std::string& hostName, bool success) {
    if (!m_started) {
        return std::nullopt;
    }
    const auto it = m_waiting.find(hostName);
    if (it == m_waiting.end()) {
        return std::nullopt;
    }
    // Erasing by iterator removes a single entry. Erasing by name would also drop a second entry
    // of the same name, which is still owed an answer.
    m_waiting.erase(it);
    m_anySuccess = m_anySuccess || success;
    return HostAnswerRow{hostName, success};
}

// --- Page 5 ---

const std::vector<int32_t>& LayoutListTypes() {
    // The order is part of the contract with LayoutItemForCount, which returns positions in this
    // list; changing one means changing the other.
    static const std::vector<int32_t> types = {1, 2, 3, 6, 4, 5, 7, 8, 9, 10, 11, 12, 13};
    return types;
}

// The result is a position in LayoutListTypes, not a layout type: 7 cells give item 3, where the
// list holds type 6. The counts 24 and 25 share an item, as do 32 and 36. An unlisted count falls
// back to the first item.
int LayoutItemForCount(int32_t cellCount) {
    switch (cellCount) {
    case 4:
        return 1;
    case 6:
        return 2;
    case 7:
        return 3;
    case 8:
        return 4;
    case 9:
        return 5;
    case 10:
        return 6;
    case 13:
        return 7;
    case 16:
        return 8;
    case 24:
    case 25:
        return 9;
    case 32:
    case 36:
        return 10;
    case 49:
        return 11;
    case 64:
        return 12;
    default:
        return 0;
    }
}

// Names that are no longer in the directory are skipped, so the tree can be shorter than
// hostNames.
std::vector<HostNode> BuildCameraTree(const CConnectionEntryMngr& directory, const std::vector<std::string>& hostNames) {
    std::vector<HostNode> tree;
    for (const std::string& name : hostNames) {
        const tagHOSTENTRY* host = directory.GetHostEntryByName(name, 0);
        if (host == nullptr) {
            continue;
        }
        HostNode node{host->Name, {}};
        for (int i = 0; i < tagHOSTENTRY::kCameraRecords; ++i) {
            const char* text = host->Cameras[i].szCameraName;
            // The length is bounded by the array size, so a name that fills the array without a
            // terminator is not read past its end.
            const std::string cameraName(text, strnlen(text, sizeof(host->Cameras[i].szCameraName)));
            if (!cameraName.empty()) {
                // The id is the record's position, not the position in the tree: names in records
                // 0 and 2 get the ids 0 and 2.
                node.cameras.push_back(CameraNode{i, cameraName});
            }
        }
        if (!node.cameras.empty()) {
            tree.push_back(std::move(node));
        }
    }
    return tree;
}

// Gives an empty string when the host or the id is unknown. The search goes on to a further node
// of the same name if the first lacks the id.
std::string CameraNameIn(const std::vector<HostNode>& tree, const std::string& hostName, int32_t id) {
    for (const HostNode& host : tree) {
        if (host.name != hostName) {
            continue;
        }
        for (const CameraNode& camera : host.cameras) {
            if (camera.id == id) {
                return camera.name;
            }
        }
    }
    return {};
}

LayoutCheck FinishGroup(WizardState& state, const CLayoutPreview& preview, int32_t layoutType, int displayCount,
                        CConnectionEntryMngr& directory) {
    const int32_t windows = CLayoutInfo().GetWindowCount(layoutType);
    // Both refusals come before the first change, so a refused finish leaves the directory as it
    // was.
    if (!preview.HasAnyCamera()) {
        return LayoutCheck::NoCamera;
    }
    std::unique_ptr<tagGROUPENTRY> fresh;
    tagGROUPENTRY* group = nullptr;
    if (state.edit) {
        // The group is looked up again by name instead of using a kept pointer, because it may
        // have been removed in the meantime. It is then changed in place, and its monitor records
        // are not touched here.
        group = directory.GetGroupEntryByName(state.entryName);
        if (group == nullptr) {
            return LayoutCheck::GroupGone;
        }
        // Must come before the loop below, which only appends cells.
        directory.ClearGroupCells(group);
    } else {
        fresh = std::make_unique<tagGROUPENTRY>();
        fresh->Name = state.entryName;
        group = fresh.get();
    }
    group->CameraView = windows;
    // Stops at the smaller of the layout's window count and the preview's cell count. Empty
    // windows get no record, so Index is what ties a cell to its window: cameras in windows 0 and
    // 3 give two cells with Index 0 and 3.
    for (int w = 0; w < windows && w < preview.CellCount(); ++w) {
        if (preview.IsOccupied(w)) {
            auto cell = std::make_unique<tagCAMERAENTRY>(preview.Cell(w));
            cell->Index = w;
            group->Cells.push_back(std::move(cell));
        }
    }
    if (fresh) {
        // Counting starts at 1 because the group record itself stands for the first display. Three
        // displays give monitors 1 and 2, and a single display gives none. CameraView has to be
        // set before this loop, which copies it.
        for (int m = 1; m < displayCount; ++m) {
            auto monitor = std::make_unique<tagMONITORENTRY>();
            monitor->MonitorID = m;
            monitor->CameraView = fresh->CameraView;
            monitor->AdjustView = fresh->AdjustView;
            fresh->Monitors.push_back(std::move(monitor));
        }
        // Comes last because ownership passes to the directory and fresh is empty afterwards.
        directory.AppendGroupEntry(std::move(fresh));
    }
    state.committed = true;
    return LayoutCheck::Ok;
}

} // namespace wizard
