/*
 * Builds the library's exception from a numeric code and a text. A constructor either takes a
 * finished message or looks the text up with getCodeText, and those with arguments pass it through
 * FormatCodeText to fill its placeholders. They all end in SetTexts, which prepares the string
 * that what() hands out. A placeholder added to a text in getCodeText therefore needs a matching
 * argument where that code is thrown.
 */
#include "nodara/base/nodara_exception.h"

#include <initializer_list>
#include <variant>

namespace nodaralib {

namespace {

// Sized like a C buffer with its terminator, which is why the limits below use one less, 255.
constexpr size_t kFormatBufferSize = 256;

using FormatArg = std::variant<int, const char*>;

// Fills the code's text like printf would, into at most 255 characters, but takes each argument
// by its own type: a code whose text expects another kind of argument cannot read garbage.
std::string FormatCodeText(const std::string& format, std::initializer_list<FormatArg> args) {
    std::string out;
    // Walks the arguments in step with the placeholders; arguments left over at the end are
    // ignored.
    auto next = args.begin();
    // The length is tested before each step only, so one long argument may overshoot it; the cut
    // after the loop deals with that.
    for (size_t i = 0; i < format.size() && out.size() < kFormatBufferSize - 1; ++i) {
        const char c = format[i];
        // A percent sign that is the last character has no conversion after it and is kept as
        // plain text.
        if (c != '%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        // Moves i onto the conversion letter, so the loop's own increment then continues behind
        // the placeholder.
        const char conversion = format[++i];
        if (conversion == '%') {
            out += '%';
            continue;
        }
        // Only %d and %s are placeholders. Anything else is copied and uses up no argument; widths
        // are not understood either, so "%5d" comes out unchanged.
        if (conversion != 'd' && conversion != 's') {
            out += '%';
            out += conversion;
            continue;
        }
        // With no argument left the placeholder vanishes: "%s object could not be parsed. REASON:
        // %s" filled with "Peer" alone ends after "REASON: ".
        if (next == args.end()) {
            continue;
        }
        const FormatArg& arg = *next++;
        // The stored type decides, not the letter: an int given for %s is written as digits, and a
        // text given for %d as that text.
        if (const int* n = std::get_if<int>(&arg)) {
            out += std::to_string(*n);
        } else {
            const char* s = std::get<const char*>(arg);
            out += (s != nullptr) ? s : "(null)";
        }
    }
    // For example, 250 characters followed by a 10-character argument make 260, which are cut to
    // 255.
    if (out.size() > kFormatBufferSize - 1) {
        out.resize(kFormatBufferSize - 1);
    }
    return out;
}

} // namespace

// The message is taken literally, so percent signs in it stay. The code may be any int, including
// one getCodeText does not know.
nodara_exception::nodara_exception(const std::string& message, int codeValue) : code(codeValue) {
    SetTexts(message);
}

// Does no formatting, so it suits codes whose text has no placeholder; HttpError would keep its
// "%d" here.
nodara_exception::nodara_exception(Code codeValue) : code(codeValue) {
    SetTexts(getCodeText(codeValue));
}

// For texts with one number: CouldNotBindSocket with 98 reads "Could not bind to socket port!
// SOCKET ERROR: 98".
nodara_exception::nodara_exception(Code codeValue, int a) : code(codeValue) {
    SetTexts(FormatCodeText(getCodeText(codeValue), {a}));
}

// Arguments fill the text from left to right, so for PeerLengthMismatch the parsed length comes
// first and the length field second.
nodara_exception::nodara_exception(Code codeValue, int a, int b) : code(codeValue) {
    SetTexts(FormatCodeText(getCodeText(codeValue), {a, b}));
}

// The characters are copied into the exception's own strings, so the pointer need not outlive the
// constructor.
nodara_exception::nodara_exception(Code codeValue, const char* a) : code(codeValue) {
    SetTexts(FormatCodeText(getCodeText(codeValue), {a}));
}

// For ObjectNotParsed the first text names the object and the second gives the reason.
nodara_exception::nodara_exception(Code codeValue, const char* a, const char* b) : code(codeValue) {
    SetTexts(FormatCodeText(getCodeText(codeValue), {a, b}));
}

// Needs code to be set already, which the constructors do in their initialiser lists. Code 7 with
// "Failed" gives the full text "7 Failed".
void nodara_exception::SetTexts(std::string message) {
    message_ = std::move(message);
    // Reads message_, since the parameter has been moved from by now.
    fullText_ = std::to_string(code) + " " + message_;
}

// Only hands out the text built earlier, so nothing here can throw; the pointer is valid as long
// as this exception object is.
const char* nodara_exception::what() const noexcept {
    return fullText_.c_str();
}

// Returns the raw text with its placeholders unfilled. Several codes may share one text; the
// number in front of it in what() still tells them apart.
std::string nodara_exception::getCodeText(Code code) {
    switch (code) {
    case UndefinedException:
        return "Undefined exception";
    case VNetworkInvalidBytes:
        return "VNetwork : Invalid byte sequence!";
    case HostNotFound:
        return "Host not found!";
    case PeerLengthMismatch:
        return "Peer object could not be parsed. REASON: parsed sequence length (%d) does not correspond to "
               "length field value (%d) extracted from sequence!";
    case HttpError:
    case DownloadHttpError:
        return "HTTP Error: %d";
    case VirtualNetworkNameEmpty:
        return "Virtual network name can not be empty";
    case PropertyNameEmpty6612:
    case PropertyNameEmpty6620:
    case PropertyNameEmpty6623:
    case PropertyNameEmpty:
        return "Property name can not be empty";
    case VirtualUserNameEmpty:
        return "Virtual user username can not be empty";
    case IndexServiceConnectionFailed:
        return "Index service connection failed!";
    case ResultStoreNull:
        return "Result store container is NULL";
    case InstantMessageNoConnection:
        return "Instant message can not be sent, no connection to checkpoint server";
    case UdpDispatcherStartFailed:
        return "Error while initializing nodaralib::ConnectionManager, could not start "
               "UDPCPMessageDispatcher";
    case CouldNotCreateSocket:
        return "Could not create socket! SOCKET ERROR: %d";
    case CouldNotSetTtl:
        return "Could not set ttl value on socket! SOCKET ERROR: %d";
    case CouldNotBindSocket:
        return "Could not bind to socket port! SOCKET ERROR: %d";
    case InvalidBufferSize:
        return "Invalid operating buffer size argument![0]";
    case StunDnsLookup:
        return "STUN:Query - Error in host dns lookup: %s";
    case UpnpSearchSocket:
        return "UPnP::Search - Could not create socket!";
    case UpnpSearchBroadcast:
        return "UPnP::Search - Could not brodcast packets!";
    case UpnpSearchTtl:
        return "UPnP::Search - Could not set ttl!";
    case UpnpSearchBind:
        return "UPnP::Search - Error on socket bind! socket error: %d";
    case UpnpSearchWait:
        return "UPnP::Search - Error on socket wait for response! socket error: %d";
    case CommunicationTypeLocked:
        return "Communtication type can not be changed while ConnectionManager is in connected or connecting "
               "state!";
    case InvalidByteSequence:
        return "Invalid byte sekvence";
    case CheckPointMessageNullBuffer:
        return "CheckPointMessage.WriteToByteArray - invalid argument value. Buffer can not be NULL!";
    case DisposedObject:
        return "Can not access disposed object!";
    case SessionAlreadyOpening:
        return "You can not start 'open session' operation if session is already establised or if already in "
               "session opening procedure!";
    case InstantMessageTooLong:
        return "Instant message size excides maximal length of 85196800!";
    case HandshakeInvalidByteSequence:
        return "Invalid byte sekvence!";
    case HandshakeMessageNullBuffer:
        return "HandshakeMessage.WriteToByteArray - invalid argument value. Buffer can not be NULL!";
    case NullUserSocket:
        return "NULL given for usr_sock parameter!";
    case PropertyNameTooLong9910:
    case PropertyNameTooLong9920:
    case PropertyNameTooLong9923:
        return "Property name excides max length of 255";
    case UsernameNotDefined:
        return "User object 'Username' property not defined!";
    case PasswordTooLong:
        return "Password length excides maximal length of 255";
    case NetworkNameNotDefined:
        return "Network object 'Name' property not defined!";
    case InvalidOldPasswordLength:
        return "Invalid old password length";
    case InvalidNewPasswordLength:
        return "Invalid new passwprd length";
    case InvalidUsername:
        return "Invalid username";
    case InvalidPassword:
        return "Invalid password";
    case VObjectInvalidBytes:
        return "VObject : Invalid byte sequence!";
    case VUserInvalidBytes:
        return "VUser : Invalid byte sequence!";
    case PropertyNameTooLong:
        return "Maximal length of property name excided!";
    case PeerNullBuffer:
        return "Peer.WriteBytes - invalid argument value. Buffer can not be NULL!";
    case ObjectNotParsed:
        return "%s object could not be parsed. REASON: %s";
    case NullKey:
        return "Invalid key bytes, NULL was given";
    case InvalidStunMessage:
        return "Invalid STUN message value !";
    case InvalidStunMessageType:
        return "Invalid STUN message type value !";
    case NullHostname:
        return "Hostname argument can not be null";
    case NullSocket:
        return "Socket argument can not be null";
    case PortTooSmall:
        return "Port value must be >= 1!";
    case NotUdpSocket:
        return "Socket must be UDP socket!";
    case StunNoResponse:
        return "STUN Test %s dind't get response!";
    case EmptyIp:
        return "Argument ip can not be empty";
    case EmptyUrl:
        return "Argument URL can not be empty";
    case EmptyStream:
        return "Argument Stream can not be empty";
    case UpnpErrorNotParsed:
        return "Failed to parse UPnP error. %s";
    case EmptyArgument:
        return "Argument %s can not be empty";
    case NullTtlCallback:
        return "NetworkHelper.GetAddressTTLDistanceAsync : Callback argument can't be null!";
    case CouldNotBindAdapter:
        return "Could not bind to network adapter!";
    case ConnectFailed:
        return "Socket error while performing connect operation!";
    case CouldNotBindValidSocket:
        return "Could not bind to valid socket!";
    case ProxySocketCreate:
        return "Could not create internal proxy connection socket -1007";
    case ProxySocketBind:
        return "Could not bind proxy socket";
    }
    // Reached by any value without a case above, so a new code needs its own case or it reports
    // this text.
    return "Unknown exception";
}

} // namespace nodaralib
