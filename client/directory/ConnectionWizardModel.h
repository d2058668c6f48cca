#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "client/directory/GroupEntry.h"
#include "client/directory/HostEntry.h"

class CConnectionEntryMngr;
class CLayoutPreview;

// The rules of the connection wizard, apart from its windows: the working
// records, what each page shows, enables and checks, and what Finish writes
// into the directory. Pages are numbered 0 to 5 (0 the choice, 1 and 2 a
// host, 3 to 5 a group).
namespace wizard {

inline constexpr int kPageChoice = 0;
inline constexpr int kPageHostConnection = 1;
inline constexpr int kPageHostCompression = 2;
inline constexpr int kPageGroupHosts = 3;
inline constexpr int kPageHostCheck = 4;
inline constexpr int kPageGroupLayout = 5;

// Longest texts of the page boxes.
inline constexpr size_t kMaxName = 49;
inline constexpr size_t kMaxPhone = 99;
inline constexpr size_t kMaxLogin = 20;
inline constexpr size_t kMaxPassword = 12;
inline constexpr size_t kMaxPortText = 15;

// The wizard sheet's state (the working copies and the answers of page 4).
struct WizardState {
    bool edit = false;
    int startPage = kPageChoice;
    bool singleMode = true;
    bool committed = false;
    std::string entryName;
    tagHOSTENTRY workingHost;
    tagGROUPENTRY workingGroup;
};

// The working records a new wizard starts from; a new host's login is
// newHostLogin (the import default login setting).
void InitWorkingEntries(WizardState& state, const std::string& newHostLogin);
void SetHostEntry(WizardState& state, const tagHOSTENTRY& host);
void SetGroupEntry(WizardState& state, CConnectionEntryMngr& directory, const tagGROUPENTRY& group);

// --- Page 1: connection information ---

struct HostConnectionFields {
    std::string name;
    std::string phone;
    std::string login;
    std::string password;
    bool tcpIp = true;
    bool dynamicIP = false;
    bool userPort = false;
    std::string portText;
    bool holePunching = false;
};

struct HostConnectionEnables {
    bool dynamicIP = false;
    bool userPort = false;
    bool portBox = false;
    bool holePunching = false;
    bool nameReadOnly = false;
};

HostConnectionFields LoadConnectionFields(const tagHOSTENTRY& host);
// The connection-type and port rules: clears hole punching where it may not
// be used and says which controls are enabled.
HostConnectionEnables ApplyConnectionRules(HostConnectionFields& fields, bool editing);

// Leading decimal digits of at most the first 15 characters; 0 when none;
// nothing when the number does not fit a port (above 65535).
std::optional<uint32_t> ParsePortText(std::string_view text);

enum class HostCheck { Ok, MissingField, DuplicateName };
// Copies the fields into the host (as Next does) and checks them.
HostCheck StoreConnectionFields(const HostConnectionFields& fields, bool editing, const CConnectionEntryMngr& directory,
                                tagHOSTENTRY& host);

// --- Page 2: compression settings ---

inline constexpr int kQualityMin = 1000;
inline constexpr int kQualityMax = 9000;
inline constexpr int kKeyFrameMin = 1;
inline constexpr int kKeyFrameMax = 20;

struct CompressionFields {
    // 0: no codec item selected.
    uint32_t codec = 0;
    int quality = 0;
    int keyFrame = 0;
    bool lineCorrection = false;
    bool receiveAudio = false;
    bool sendAudio = false;
    bool callMe = false;
    std::string callMePhone;
    bool circHost = false;
};

struct CompressionEnables {
    bool keyFrame = false;
    bool audio = false;
    bool circHostShown = false;
};

// The page's first showing: a new TCP/IP host gets the TCP/IP defaults.
CompressionFields InitCompressionFields(tagHOSTENTRY& host, bool editing);
CompressionEnables CompressionRules(const CompressionFields& fields, const tagHOSTENTRY& host);
// "Default": TCP/IP hosts only; the key frame is held at its upper bound.
void ApplyCompressionDefaults(CompressionFields& fields, const tagHOSTENTRY& host);
// Finish: the fields into the working host, then the host into the directory
// (an edited host is replaced and moves to the end).
void FinishHost(WizardState& state, const CompressionFields& fields, CConnectionEntryMngr& directory);

// --- Page 3: group name and hosts ---

struct HostRow {
    std::string name;
    bool selected = false;
};

struct GroupHostLists {
    std::vector<HostRow> available;
    std::vector<HostRow> chosen;
};

// TCP/IP hosts only, each list in the directory's order reversed.
GroupHostLists LoadGroupHostLists(const CConnectionEntryMngr& directory, const WizardState& state);
// Moves the selected rows of from to the top of to, in their order, selected
// there; nothing happens when none is selected. all selects every row first.
void MoveSelectedHosts(std::vector<HostRow>& from, std::vector<HostRow>& to, bool all = false);

enum class GroupCheck { Ok, NoName, NameUsed, NoHosts };
GroupCheck CheckGroupPage(WizardState& state, const std::string& nameText, const GroupHostLists& lists,
                          const CConnectionEntryMngr& directory);
std::vector<std::string> ChosenHostNames(const GroupHostLists& lists);

// --- Page 4: host check ---

struct HostAnswerRow {
    std::string hostName;
    bool success = false;
};

// Counts one answer per chosen host, by name: answers of other sessions and
// repeated answers do not end the wait.
class HostCheckProgress {
public:
    void Start(const std::vector<std::string>& hostNames);
    // The row to show, when the answer counts.
    std::optional<HostAnswerRow> OnHostAnswer(const std::string& hostName, bool success);
    bool Done() const { return m_started && m_waiting.empty(); }
    bool AnySuccess() const { return m_anySuccess; }
    bool Waiting() const { return m_started && !m_waiting.empty(); }
    // The hosts that have not answered yet.
    std::vector<std::string> Pending() const { return {m_waiting.begin(), m_waiting.end()}; }
    void Stop() { m_started = false; m_waiting.clear(); }

private:
    bool m_started = false;
    bool m_anySuccess = false;
    std::multiset<std::string> m_waiting;
};

// --- Page 5: layout ---

// The layout list's types in their order, and the item a cell count selects.
const std::vector<int32_t>& LayoutListTypes();
int LayoutItemForCount(int32_t cellCount);

struct CameraNode {
    int32_t id = 0; // the camera record's position
    std::string name;
};
struct HostNode {
    std::string name;
    std::vector<CameraNode> cameras;
};
// The hosts of the list (in order) that know at least one camera name.
std::vector<HostNode> BuildCameraTree(const CConnectionEntryMngr& directory, const std::vector<std::string>& hostNames);
std::string CameraNameIn(const std::vector<HostNode>& tree, const std::string& hostName, int32_t id);

// GroupGone: the edited group left the directory while the wizard was open.
enum class LayoutCheck { Ok, NoCamera, GroupGone };
// Finish of page 5: the group's cells from the preview; a new group also gets
// one monitor record per further display and joins the directory.
LayoutCheck FinishGroup(WizardState& state, const CLayoutPreview& preview, int32_t layoutType, int displayCount,
                        CConnectionEntryMngr& directory);

} // namespace wizard
