/*
 * Checks the texts that nodara_exception builds from a known code, from a custom text with a
 * number, and from a code whose text has places for arguments. what() returns the code, a space
 * and the message, while Message() returns the message alone and the code field keeps the number.
 */
#include "nodara/base/nodara_exception.h"

#include <gtest/gtest.h>

#include <string>

using namespace nodaralib;

// Catches wrong code texts or a full text that is not "<code> <message>".
TEST(NodaraExceptionTest, CodedTexts) {
    const nodara_exception disposed(nodara_exception::DisposedObject);
    EXPECT_STREQ(disposed.what(), "8993 Can not access disposed object!");
    EXPECT_EQ(disposed.code, 8993);

    // A number without a text of its own falls back to "Unknown exception" but still keeps its
    // value in front.
    const nodara_exception unknown(static_cast<nodara_exception::Code>(4242));
    EXPECT_EQ(unknown.Message(), "Unknown exception");
    EXPECT_STREQ(unknown.what(), "4242 Unknown exception");

    // The code appears twice because this message itself ends with the number.
    const nodara_exception negative(nodara_exception::ProxySocketCreate);
    EXPECT_STREQ(negative.what(), "-1007 Could not create internal proxy connection socket -1007");

    const nodara_exception plain("Custom text", 17);
    EXPECT_STREQ(plain.what(), "17 Custom text");

    const nodara_exception copy = disposed;
    EXPECT_STREQ(copy.what(), disposed.what());
    EXPECT_EQ(copy.code, disposed.code);
}

// Catches arguments not placed into the code's text.
TEST(NodaraExceptionTest, FormattedTexts) {
    // The order matters: 7 fills the first place (parsed length) and 9 the second (length field).
    EXPECT_STREQ(
        nodara_exception(nodara_exception::PeerLengthMismatch, 7, 9).what(),
        "5527 Peer object could not be parsed. REASON: parsed sequence length (7) does not correspond "
        "to length field value (9) extracted from sequence!");
    EXPECT_STREQ(nodara_exception(nodara_exception::DownloadHttpError, 404).what(), "9945 HTTP Error: 404");
    EXPECT_STREQ(nodara_exception(nodara_exception::ObjectNotParsed, "Peer", "why").what(),
                 "9927 Peer object could not be parsed. REASON: why");
}

// Catches a mismatched argument reading garbage, or a message longer than the 255 characters it may hold.
TEST(NodaraExceptionTest, MismatchedAndLongArguments) {
    // A string is passed where the text expects a number, and the second argument is absent. The
    // string must simply land in the first place.
    const nodara_exception mismatched(nodara_exception::PeerLengthMismatch, "text");
    EXPECT_NE(std::string(mismatched.what()).find("length (text)"), std::string::npos);

    // The 1000 characters are cut so that the message holds 255; the limit applies to Message(),
    // without the code in front.
    const std::string longText(1000, 'x');
    const nodara_exception longOne(nodara_exception::ObjectNotParsed, "Peer", longText.c_str());
    EXPECT_EQ(longOne.Message().size(), 255u);

    // Only the code is checked: the call has to survive a null string, whatever text it yields.
    const nodara_exception nullArgument(nodara_exception::StunDnsLookup, static_cast<const char*>(nullptr));
    EXPECT_EQ(nullArgument.code, 8404);
}
