/*
 * Defines the exception that the library's code throws, so a handler can tell failures apart by
 * number as well as by text. A thrower passes either one of the listed codes, with up to two
 * values to go with it, or its own message and a number. The number sits in a public field beside
 * two stored strings, the bare message and the full text.
 */
#pragma once

#include <exception>
#include <string>

namespace nodaralib {

// The library's exception: a numbered code, its message, and the full text "<code> <message>".
class nodara_exception : public std::exception {
public:
    // Unscoped with int as its base, so a Code converts to int by itself and fits the constructor
    // that takes a message and an int. Names ending in digits repeat their own value, as
    // PropertyNameEmpty6612 is 6612, which keeps similar names apart.
    enum Code : int {
        UndefinedException = 0,
        VNetworkInvalidBytes = 999,
        HostNotFound = 2000,
        PeerLengthMismatch = 5527,
        HttpError = 5540,
        VirtualNetworkNameEmpty = 6611,
        PropertyNameEmpty6612 = 6612,
        PropertyNameEmpty6620 = 6620,
        PropertyNameEmpty6623 = 6623,
        PropertyNameEmpty = 6625,
        VirtualUserNameEmpty = 6624,
        IndexServiceConnectionFailed = 7718,
        ResultStoreNull = 7719,
        InstantMessageNoConnection = 7724,
        UdpDispatcherStartFailed = 7725,
        CouldNotCreateSocket = 7726,
        CouldNotSetTtl = 7727,
        CouldNotBindSocket = 7728,
        InvalidBufferSize = 7827,
        StunDnsLookup = 8404,
        UpnpSearchSocket = 8840,
        UpnpSearchBroadcast = 8841,
        UpnpSearchTtl = 8842,
        UpnpSearchBind = 8843,
        UpnpSearchWait = 8844,
        CommunicationTypeLocked = 8977,
        InvalidByteSequence = 8990,
        CheckPointMessageNullBuffer = 8991,
        DisposedObject = 8993,
        SessionAlreadyOpening = 8994,
        InstantMessageTooLong = 8995,
        HandshakeInvalidByteSequence = 8996,
        HandshakeMessageNullBuffer = 8997,
        NullUserSocket = 8998,
        PropertyNameTooLong9910 = 9910,
        UsernameNotDefined = 9912,
        PasswordTooLong = 9913,
        NetworkNameNotDefined = 9914,
        InvalidOldPasswordLength = 9915,
        InvalidNewPasswordLength = 9916,
        InvalidUsername = 9917,
        InvalidPassword = 9918,
        VObjectInvalidBytes = 9919,
        PropertyNameTooLong9920 = 9920,
        VUserInvalidBytes = 9922,
        PropertyNameTooLong9923 = 9923,
        PropertyNameTooLong = 9925,
        PeerNullBuffer = 9926,
        ObjectNotParsed = 9927,
        NullKey = 9928,
        InvalidStunMessage = 9929,
        InvalidStunMessageType = 9930,
        NullHostname = 9931,
        NullSocket = 9932,
        PortTooSmall = 9933,
        NotUdpSocket = 9934,
        StunNoResponse = 9935,
        EmptyIp = 9936,
        EmptyUrl = 9937,
        EmptyStream = 9938,
        UpnpErrorNotParsed = 9939,
        EmptyArgument = 9940,
        NullTtlCallback = 9941,
        CouldNotBindAdapter = 9942,
        ConnectFailed = 9943,
        CouldNotBindValidSocket = 9944,
        DownloadHttpError = 9945,
        ProxySocketCreate = -1007,
        ProxySocketBind = -1002,
    };

    // Takes the wording from the caller and accepts an int that need not be listed in Code.
    // CheckPointMessage.cpp uses it to report an over-long attribute value under 8991 with its own
    // text.
    nodara_exception(const std::string& message, int code);
    // Explicit, so a bare Code is not silently turned into an exception where one is expected.
    explicit nodara_exception(Code code);
    nodara_exception(Code code, int a);
    nodara_exception(Code code, int a, int b);
    nodara_exception(Code code, const char* a);
    nodara_exception(Code code, const char* a, const char* b);

    nodara_exception(const nodara_exception&) = default;
    nodara_exception& operator=(const nodara_exception&) = default;
    ~nodara_exception() override = default;

    const char* what() const noexcept override;

    // The message without the leading code.
    const std::string& Message() const { return message_; }

    static std::string getCodeText(Code code);

    // Separate from the two strings: assigning to it later leaves both texts unchanged.
    int code = 0;

private:
    void SetTexts(std::string message);

    // Message() hands out a reference to this string, so that reference is good only while the
    // exception object lives.
    std::string message_;
    std::string fullText_;
};

} // namespace nodaralib
