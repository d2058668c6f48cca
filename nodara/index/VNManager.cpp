/*
 * Turns each index operation into one framed request and one decoded answer. A public method
 * checks its arguments, packs them with Data and calls Transact, which has BuildRequest put the
 * head in front, runs the exchange and returns the result part of the answer. That part is then
 * parsed as a record, a count or a list, or dropped when the operation returns nothing. The mutex
 * guards the peer pointer, server and service word, which are read in short locked blocks and not
 * held during the exchange.
 */
#include "nodara/index/VNManager.h"

#include "nodara/base/nodara_exception.h"
#include "nodara/index/IndexAnswer.h"
#include "nodara/index/IndexTransaction.h"

#include "platform/bytes/LittleEndian.h"

#include <cstdio>
#include <limits>

namespace nodaralib {

namespace {

// The longest text whose size fits the one-byte prefix of ShortText: 255 bytes pass, 256 throw.
constexpr size_t kMaxShortText = 255;

// Builds an operation's data field by field, little-endian.
class Data {
public:
    // Keeps the low eight bits, so a text's size must have passed CheckShortText before it gets
    // here.
    Data& U8(size_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Data& U16(size_t v) {
        uint8_t b[2];
        plat::StoreU16(b, static_cast<uint16_t>(v));
        bytes.insert(bytes.end(), b, b + 2);
        return *this;
    }
    Data& I32(int32_t v) {
        uint8_t b[4];
        plat::StoreU32(b, static_cast<uint32_t>(v));
        bytes.insert(bytes.end(), b, b + 4);
        return *this;
    }
    Data& Text(const std::string& text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    // u8 length, then the text.
    Data& ShortText(const std::string& text) { return U8(text.size()).Text(text); }
    Data& Id(const Guid& g) {
        bytes.insert(bytes.end(), g.ToByteArray(), g.ToByteArray() + Guid::ByteLength);
        return *this;
    }
    // No length is added, because the byte form starts with its own total. The temporary block is
    // freed on return, after its bytes are copied.
    template <class Record> Data& Record_(const Record& record) {
        int length = 0;
        const auto form = record.new_GetBytes(&length);
        bytes.insert(bytes.end(), form.get(), form.get() + length);
        return *this;
    }

    std::vector<uint8_t> bytes;
};

void CheckShortText(const std::string& text, nodara_exception::Code code) {
    if (text.size() > kMaxShortText) {
        throw nodara_exception(code);
    }
}

// An empty result fails in ParseFromBytes, as it is shorter than a record's head. Bytes after the
// record's own total are ignored.
template <class Record> Record ParseRecord(std::span<const uint8_t> result) {
    Record record;
    record.ParseFromBytes(result.data(), 0, static_cast<int>(result.size()));
    return record;
}

// The query goes last without a length and so runs to the end of the frame. With c "ab" and d "x",
// the joined text "ab|x" takes 4 bytes and the query starts at 4 + 4 + 2 + 4 = 14.
Data QueryData(const std::string& query, int a, int b, const std::string& c, const std::string& d) {
    const std::string joined = c + "|" + d;
    // A longer text would lose the high bits of its size in the u16 below and shift where the
    // query starts.
    if (joined.size() > std::numeric_limits<uint16_t>::max()) {
        throw nodara_exception("Query texts exceed 65535 bytes", 0);
    }
    Data data;
    data.I32(a).I32(b).U16(joined.size()).Text(joined).Text(query);
    return data;
}

} // namespace

VNManager::VNManager(Peer* localPeer, const IPEndPoint& server, int serviceWord)
    : localPeer_(localPeer), server_(server), serviceWord_(serviceWord) {}

void VNManager::SetObjects(Peer* localPeer, const IPEndPoint& server, int serviceWord) {
    // The three values change under one lock, so no reader sees a half-replaced server address.
    std::lock_guard<std::mutex> lock(mutex_);
    localPeer_ = localPeer;
    server_ = server;
    serviceWord_ = serviceWord;
}

std::string VNManager::IndexHandleFromGuid(const Guid& guid) {
    std::string text;
    char digits[3];
    for (int i = 4; i < Guid::ByteLength; ++i) {
        // Two digits and the terminating zero fill the buffer; the zero padding keeps the text at
        // a fixed length, 10 giving "0a".
        std::snprintf(digits, sizeof(digits), "%02x", guid.ToByteArray()[i]);
        text += digits;
    }
    return text;
}

// The total counts itself and the whole head: deleting a user sends 16 bytes of data, so the frame
// says 37 + 16 = 53. Without a local peer both ids go out as the empty Guid.
std::vector<uint8_t> VNManager::BuildRequest(uint8_t opcode, const std::vector<uint8_t>& data) const {
    Guid id = Guid::Empty;
    Guid applicationId = Guid::Empty;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (localPeer_ != nullptr) {
            id = localPeer_->id;
            applicationId = localPeer_->applicationId;
        }
    }
    Data frame;
    frame.I32(static_cast<int32_t>(RequestHeadLength + data.size())).Id(id).Id(applicationId).U8(opcode);
    frame.bytes.insert(frame.bytes.end(), data.begin(), data.end());
    return frame.bytes;
}

// The returned span refers to the answer held in storage, so the caller's vector must outlive it
// and stay unchanged while the result is read.
std::span<const uint8_t> VNManager::Transact(uint8_t opcode, const std::vector<uint8_t>& data,
                                             std::vector<uint8_t>& storage) const {
    IPEndPoint server;
    int serviceWord = 0;
    {
        // Copied out in a block of its own: BuildRequest locks the same non-recursive mutex and
        // would deadlock if it were still held, and other threads' operations need not wait for
        // this exchange.
        std::lock_guard<std::mutex> lock(mutex_);
        server = server_;
        serviceWord = serviceWord_;
    }
    const std::vector<uint8_t> request = BuildRequest(opcode, data);
    std::optional<std::vector<uint8_t>> answer =
        detail::IndexTransaction(server, serviceWord, encrypted, request, *this);
    if (!answer) {
        throw nodara_exception(nodara_exception::IndexServiceConnectionFailed);
    }
    storage = std::move(*answer);
    return IndexAnswer::Result(storage);
}

// The user is overwritten after the answer has been parsed, so a refusal, a lost connection or a
// malformed record leaves the caller's copy as it was.
VUser VNManager::SaveUser(VUser& user, const std::string& password) {
    if (user.getProperty("Username").empty()) {
        throw nodara_exception(nodara_exception::UsernameNotDefined);
    }
    CheckShortText(password, nodara_exception::PasswordTooLong);
    Data data;
    data.ShortText(password).Record_(user);
    std::vector<uint8_t> storage;
    user = ParseRecord<VUser>(Transact(OpSaveUser, data.bytes, storage));
    return user;
}

VNetwork VNManager::SaveNetwork(VNetwork& network) {
    if (network.getProperty("Name").empty()) {
        throw nodara_exception(nodara_exception::NetworkNameNotDefined);
    }
    Data data;
    data.Record_(network);
    std::vector<uint8_t> storage;
    network = ParseRecord<VNetwork>(Transact(OpSaveNetwork, data.bytes, storage));
    return network;
}

// Unlike users and networks, an object has no property that must be filled in before it is sent.
VObject VNManager::SaveObject(VObject& object) {
    Data data;
    data.Record_(object);
    std::vector<uint8_t> storage;
    object = ParseRecord<VObject>(Transact(OpSaveObject, data.bytes, storage));
    return object;
}

void VNManager::DeleteUser(const Guid& uid) {
    std::vector<uint8_t> storage;
    // The temporary Data lives until the whole statement ends, so its bytes stay valid throughout
    // the call. The result is dropped, but Transact still throws on failure.
    Transact(OpDeleteUser, Data().Id(uid).bytes, storage);
}

void VNManager::DeleteNetwork(const Guid& uid) {
    std::vector<uint8_t> storage;
    Transact(OpDeleteNetwork, Data().Id(uid).bytes, storage);
}

void VNManager::DeleteObject(const Guid& uid) {
    std::vector<uint8_t> storage;
    Transact(OpDeleteObject, Data().Id(uid).bytes, storage);
}

int VNManager::QueryUsersCount(const std::string& query) {
    std::vector<uint8_t> storage;
    // The query is all of the data and needs no length; an empty one sends just the head.
    return IndexAnswer::Count(Transact(OpQueryUsersCount, Data().Text(query).bytes, storage));
}

int VNManager::QueryNetworksCount(const std::string& query) {
    std::vector<uint8_t> storage;
    return IndexAnswer::Count(Transact(OpQueryNetworksCount, Data().Text(query).bytes, storage));
}

int VNManager::QueryObjectsCount(const std::string& query) {
    std::vector<uint8_t> storage;
    return IndexAnswer::Count(Transact(OpQueryObjectsCount, Data().Text(query).bytes, storage));
}

void VNManager::QueryUsers(std::vector<VUser>* result, const std::string& query, int a, int b, const std::string& c,
                           const std::string& d) {
    Query(OpQueryUsers, result, query, a, b, c, d);
}

void VNManager::QueryNetworks(std::vector<VNetwork>* result, const std::string& query, int a, int b, const std::string& c,
                           const std::string& d) {
    Query(OpQueryNetworks, result, query, a, b, c, d);
}

void VNManager::QueryObjects(std::vector<VObject>* result, const std::string& query, int a, int b, const std::string& c,
                           const std::string& d) {
    Query(OpQueryObjects, result, query, a, b, c, d);
}

template <class Record>
void VNManager::Query(uint8_t opcode, std::vector<Record>* result, const std::string& query, int a, int b,
                      const std::string& c, const std::string& d) {
    // Checked before anything is sent, so a null result costs no exchange.
    if (result == nullptr) {
        throw nodara_exception(nodara_exception::ResultStoreNull);
    }
    std::vector<uint8_t> storage;
    IndexAnswer::AppendRecords(Transact(opcode, QueryData(query, a, b, c, d).bytes, storage), result);
}

void VNManager::ChangeUserPassword(const Guid& uid, const std::string& oldPassword,
                                   const std::string& newPassword) {
    CheckShortText(oldPassword, nodara_exception::InvalidOldPasswordLength);
    CheckShortText(newPassword, nodara_exception::InvalidNewPasswordLength);
    std::vector<uint8_t> storage;
    // Old and new passwords of 3 and 5 bytes give 16 + 4 + 6 = 26 bytes of data.
    Transact(OpChangeUserPassword, Data().Id(uid).ShortText(oldPassword).ShortText(newPassword).bytes, storage);
}

void VNManager::JoinUserToNetwork(const Guid& first, const Guid& second) {
    std::vector<uint8_t> storage;
    // The Guids carry no tag, so their order alone tells them apart.
    Transact(OpJoinUserToNetwork, Data().Id(first).Id(second).bytes, storage);
}

void VNManager::UnJoinUserFromNetwork(const Guid& first, const Guid& second) {
    std::vector<uint8_t> storage;
    Transact(OpUnJoinUserFromNetwork, Data().Id(first).Id(second).bytes, storage);
}

VUser VNManager::AuthenticateUser(const std::string& userName, const std::string& password) {
    // Just the upper limit is checked here; an empty name or password is sent and left to the
    // server.
    CheckShortText(userName, nodara_exception::InvalidUsername);
    CheckShortText(password, nodara_exception::InvalidPassword);
    std::vector<uint8_t> storage;
    return ParseRecord<VUser>(
        Transact(OpAuthenticateUser, Data().ShortText(userName).ShortText(password).bytes, storage));
}

VUser VNManager::LogOffUser(const std::string& userName) {
    CheckShortText(userName, nodara_exception::InvalidUsername);
    std::vector<uint8_t> storage;
    return ParseRecord<VUser>(Transact(OpLogOffUser, Data().ShortText(userName).bytes, storage));
}

} // namespace nodaralib
