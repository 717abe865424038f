/*
 * Checks the helper protocol's frame codec, where a frame is a four-byte big-endian length
 * followed by a compact JSON body with an integer id, a string method and an array of string
 * arguments. The tests pin the exact bytes written, the shapes and spellings the decoder accepts
 * or refuses, the duplicate-key refusal shared with the privileged request decoders, the body size
 * cap, the incremental stream decoder and the fixed socket and lock paths.
 */
#include "Shared/FrameCodec.h"
#include "Shared/PrivilegedRequests.h"
#include "Support/JsonReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <gtest/gtest.h>

namespace quorvane::testing {
namespace {

TEST(FrameCodecTest, EncodesTheEnvelopeCompactlyBehindABigEndianLength) {
    // The expected body lists its keys alphabetically with no spaces; it is 72 bytes long, which
    // is 0x48 in the header.
    const auto frame = encodeFrame(FrameEnvelope{42, FrameMethod::handshake, {"Quorvane 1.0.1 (Build 40)"}});
    ASSERT_TRUE(frame.has_value());
    const QByteArray body =
        R"json({"arguments":["Quorvane 1.0.1 (Build 40)"],"id":42,"method":"handshake"})json";
    EXPECT_EQ(frame->left(4), QByteArray::fromHex("00000048"));
    EXPECT_EQ(frame->mid(4), body);
    EXPECT_EQ(decodeFrameBody(body), (FrameEnvelope{42, "handshake", {"Quorvane 1.0.1 (Build 40)"}}));
}

TEST(FrameCodecTest, RefusesEveryOtherShape) {
    // Each body breaks one rule: empty, not an object, truncated, no arguments, an id that is a
    // string, fractional, negative or out of integer range, a non-string method, a non-string
    // argument, arguments as an object, a repeated id, and a raw control character inside a
    // string.
    for (const char* body :
         {"", "[]", "{", R"({"id":1,"method":"m"})", R"({"id":"1","method":"m","arguments":[]})",
          R"({"id":1.5,"method":"m","arguments":[]})", R"({"id":-1,"method":"m","arguments":[]})",
          R"({"id":1e300,"method":"m","arguments":[]})", R"({"id":1,"method":2,"arguments":[]})",
          R"({"id":1,"method":"m","arguments":[1]})", R"({"id":1,"method":"m","arguments":{}})",
          R"({"id":1,"method":"m","arguments":[],"id":2})",
          "{\"id\":1,\"method\":\"m\",\"arguments\":[\"\x01\"]}"})
        EXPECT_EQ(decodeFrameBody(body).error(), FrameError::malformed) << body;
    // 2^53, the largest integer a double holds exactly, is still a valid id, and an unknown extra
    // key is ignored rather than refused.
    EXPECT_EQ(decodeFrameBody(R"({"id":9007199254740992,"method":"m","arguments":[],"extra":1})")->id,
              9007199254740992);
}

TEST(FrameCodecTest, AKeyGivenTwiceAnywhereIsRefused) {
    // Each row pairs a document with whether some object in it repeats a key: a key spelled with
    // an escape counts as the same key, keys repeated only across sibling objects do not, and
    // colons, quotes and backslashes inside strings must not confuse the check.
    const std::vector<std::pair<QByteArray, bool>> rows{
        {R"({"a":1,"b":2})", false},
        {R"({"a":1,"a":1})", true},
        {R"({"a":1,"\u0061":2})", true},
        {R"({"o":{"x":1,"x":2}})", true},
        {R"({"l":[{"x":1},{"x":1,"y":{"x":3}}]})", false},
        {R"({"l":[{},{"x":1,"x":{"y":1}}]})", true},
        {R"({"a":{"b":1},"a":{"c":1}})", true},
        {R"({"k:\":\"":"v:","m":"\\"})", false},
        {R"({"a" : "x" , "b":[":",":"]})", false},
    };
    for (const auto& [text, repeated] : rows) {
        // Qt alone keeps the last of two values.
        ASSERT_FALSE(QJsonDocument::fromJson(text).isNull()) << text.constData();
        EXPECT_EQ(parseJsonObject(text).has_value(), !repeated) << text.constData();
    }

    // Every request kind refuses a repeated key before anything is looked at.
    const QByteArray repeated = R"({"transactionID":"A","transactionID":"B","items":[],"items":[]})";
    const QString refusal = "The data is not valid JSON (an object repeats a key).";
    // The same text given to each privileged request kind yields one fixed description, so the
    // duplicate check runs before any field is validated.
    EXPECT_EQ(decodePrivilegedRequest<PrivilegedKind::quarantine>(repeated).error().description(), refusal);
    EXPECT_EQ(decodePrivilegedRequest<PrivilegedKind::restore>(repeated).error().description(), refusal);
    EXPECT_EQ(decodePrivilegedRequest<PrivilegedKind::trash>(repeated).error().description(), refusal);
    EXPECT_EQ(decodePrivilegedRequest<PrivilegedKind::trashRecovery>(repeated).error().description(),
              refusal);
}

// Whatever text an envelope carries, its body is the bytes Qt's compact writer gives, and every JSON
// spelling of it decodes to what Qt's parser reads.
TEST(FrameCodecTest, EveryTextTravelsAsQtWritesIt) {
    const QString request = R"({"items":[{"sourcePath":"/Library/A \"b\".vst3"}],"transactionID":"T"})";
    // The cases cover an argument that is itself escaped JSON, the 2^53 id, control and delete
    // characters, non-ASCII and astral characters, byte order marks and other special code points,
    // and a lone high surrogate.
    const std::vector<FrameEnvelope> envelopes{
        {0, "quarantine", {request}},
        {9007199254740992, "reply", {}},
        {7, "m", {"", "/a/b", "tab\there", "new\nline", "quote\" back\\slash", "~\x7f", "\x01\x1f"}},
        {8, "m\u00e9thod", {"Caf\u00e9 \u2014 \U0001F3B5", "\ufeffa\"\ufeff\ufffe\u2028"}},
        {10, "m", {"x\ufeffy"}},
        {11, "m", {"\\\ufeff"}},
        {9, "m", {"\u00e9", QString(QChar(0xd800))}},
    };
    for (const FrameEnvelope& envelope : envelopes) {
        QJsonObject object;
        object.insert("id", envelope.id);
        object.insert("method", envelope.method);
        object.insert("arguments", QJsonArray::fromStringList(envelope.arguments));
        const QByteArray written = QJsonDocument(object).toJson(QJsonDocument::Compact);
        SCOPED_TRACE(written.constData());
        EXPECT_EQ(encodeFrameBody(envelope), written);
        // Read back as Qt's parser reads it (which drops a byte order mark opening a text).
        const QJsonObject read = QJsonDocument::fromJson(written).object();
        // The expected envelope takes the method and arguments as Qt read them back, so the
        // decoder must agree with Qt even where a string changes on the way.
        const FrameEnvelope expected{envelope.id, read.value("method").toString(),
                                     read.value("arguments").toVariant().toStringList()};
        EXPECT_EQ(decodeFrameBody(written), expected);
    }

    const FrameEnvelope expected{12, "m", {"a/\"\\\b\f\n\r\t\u00e9", "x"}};
    for (const char* body : {
             R"({"arguments":["a\/\"\\\b\f\n\r\t\u00e9","x"],"id":12,"method":"m"})",
             R"({"arguments":["a/\"\\\b\f\n\r\t\u00e9","x"],"id":12,"method":"m"})",
             "{\"arguments\":[\"a/\\\"\\\\\\b\\f\\n\\r\\t\xc3\xa9\",\"x\"],\"id\":12,\"method\":\"m\"}",
             R"({"method":"m","id":12,"arguments":["a/\"\\\b\f\n\r\t\u00e9","x"]})",
             R"( { "arguments" : [ "a/\"\\\b\f\n\r\t\u00e9" , "x" ] , "id" : 12.0 , "method" : "\u006d" } )",
         })
        EXPECT_EQ(decodeFrameBody(body), expected) << body;
    // Bodies JSON forbids: a leading zero, an id ten times 2^53, an unknown escape, an
    // unterminated string, trailing text, a trailing comma and a byte that is not valid UTF-8.
    for (const char* body : {
             R"({"arguments":["x"],"id":012,"method":"m"})",
             R"({"arguments":["x"],"id":90071992547409920,"method":"m"})",
             R"({"arguments":["x\q"],"id":1,"method":"m"})",
             R"({"arguments":["x],"id":1,"method":"m"})",
             R"({"arguments":["x"],"id":1,"method":"m"}x)",
             R"({"arguments":["x",],"id":1,"method":"m"})",
             "{\"arguments\":[\"\xff\"],\"id\":1,\"method\":\"m\"}",
         })
        EXPECT_EQ(decodeFrameBody(body).error(), FrameError::malformed) << body;
}

TEST(FrameCodecTest, CapsTheBodyAtFourMebibytes) {
    char header[4];
    // A header announcing exactly maxFrameBodySize is accepted; one byte more is refused as
    // tooLarge.
    qToBigEndian<quint32>(maxFrameBodySize, header);
    EXPECT_EQ(*decodeFrameHeader(header), maxFrameBodySize);
    qToBigEndian<quint32>(maxFrameBodySize + 1, header);
    EXPECT_EQ(decodeFrameHeader(header).error(), FrameError::tooLarge);
    // An argument of maxFrameBodySize characters fills the cap before the JSON around it is added,
    // so encoding is refused.
    EXPECT_EQ(encodeFrame(FrameEnvelope{1, "m", {QString(int(maxFrameBodySize), 'x')}}).error(),
              FrameError::tooLarge);
}

TEST(FrameCodecTest, DecoderSplitsAStreamGivenInPieces) {
    const QByteArray stream =
        *encodeFrame(FrameEnvelope{1, "a", {}}) + *encodeFrame(FrameEnvelope{2, "b", {"x"}});
    FrameDecoder decoder;
    std::vector<FrameEnvelope> seen;
    // Feeding one byte at a time makes next() run at every split point; an empty inner optional
    // means no whole frame is buffered yet, while an error fails the test.
    for (char byte : stream) {
        decoder.append(QByteArray(1, byte));
        auto next = decoder.next();
        ASSERT_TRUE(next.has_value());
        if (*next)
            seen.push_back(**next);
    }
    EXPECT_EQ(seen, (std::vector<FrameEnvelope>{{1, "a", {}}, {2, "b", {"x"}}}));
    EXPECT_EQ(decoder.bufferedSize(), 0);

    // A header of 0x7fffffff exceeds the cap, and the error persists even after a well-formed
    // frame is appended, so the stream does not resynchronise.
    decoder.append(QByteArray::fromHex("7fffffff"));
    EXPECT_EQ(decoder.next().error(), FrameError::tooLarge);
    decoder.append(*encodeFrame(FrameEnvelope{3, "c", {}}));
    EXPECT_EQ(decoder.next().error(), FrameError::tooLarge);
}

TEST(FrameCodecTest, NamesTheFixedEndpoints) {
    // The production socket sits under /run/quorvane; with a prefix such as /tmp/t the same
    // relative paths are placed beneath it.
    EXPECT_EQ(helperSocketPath(SystemRoots::production()), "/run/quorvane/com.orsolind.Quorvane.helper.sock");
    EXPECT_EQ(helperTransactionLockPath(SystemRoots{"/tmp/t"}), "/tmp/t/run/quorvane/transaction.lock");
}

} // namespace
} // namespace quorvane::testing
