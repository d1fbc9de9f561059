// The page bridge's wire form: reading requests from hostile pages and writing replies.
#include "bridge_protocol.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using namespace std::string_literals;

// --- valid requests -------------------------------------------------------------------------

struct ValidCase {
  const char* name;
  std::string message;
  // The id is held as a double because the decoder accepts any finite JSON number, such as -2.5 or
  // 1e300.
  double id;
  std::string command;
  json arguments;
};

class DecodeValidTest : public ::testing::TestWithParam<ValidCase> {};

TEST_P(DecodeValidTest, Reads) {
  const ValidCase& c = GetParam();
  // The result is either a request with id, command and arguments, or an error with a message and
  // an optional id.
  const auto request = shell::decode_bridge_request(c.message);
  ASSERT_TRUE(request) << request.error().message;
  EXPECT_EQ(request->id, c.id);
  EXPECT_EQ(request->command, c.command);
  EXPECT_EQ(request->arguments, c.arguments);
}

// Absent arguments become an empty object. Member order, extra members and whitespace are ignored,
// and escapes in the command are decoded to UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeValidTest,
    ::testing::Values(
        ValidCase{"Full",
                  R"({"id":1,"command":"opener:open_url","arguments":{"url":"https://x/"}})", 1,
                  "opener:open_url", json{{"url", "https://x/"}}},
        ValidCase{"ArgumentsAbsent", R"({"id":2,"command":"save"})", 2, "save", json::object()},
        ValidCase{"OtherOrderExtraMembersWhitespace",
                  " {\n\"arguments\": {}, \"extra\": [1], \"command\": \"c\",\t\"id\": 3 } ", 3,
                  "c", json::object()},
        ValidCase{"FractionalNegativeId", R"({"id":-2.5,"command":"c"})", -2.5, "c",
                  json::object()},
        ValidCase{"HugeId", R"({"id":1e300,"command":"c"})", 1e300, "c", json::object()},
        ValidCase{"EscapedUnicodeCommand", R"({"id":4,"command":"\u00f6\ud83d\ude00"})", 4,
                  "\xc3\xb6\xf0\x9f\x98\x80", json::object()},
        ValidCase{"NestedArguments", R"({"id":5,"command":"c","arguments":{"a":[{"b":null}]}})", 5,
                  "c", json{{"a", json::array({json{{"b", nullptr}}})}}}),
    [](const ::testing::TestParamInfo<ValidCase>& row) { return row.param.name; });

// --- malformed requests ---------------------------------------------------------------------

struct MalformedCase {
  const char* name;
  std::string message;
  std::string error;           // the reason, after "The bridge message "
  std::optional<double> id{};  // kept when it could be read
};

class DecodeMalformedTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(DecodeMalformedTest, FailsWithReason) {
  const MalformedCase& c = GetParam();
  const auto request = shell::decode_bridge_request(c.message);
  ASSERT_FALSE(request) << request->command;
  // Every error message shares the prefix "The bridge message ", so each row lists only the
  // reason.
  EXPECT_EQ(request.error().message, "The bridge message " + c.error);
  EXPECT_EQ(request.error().id, c.id);
}

const std::string NOT_JSON = "is not valid JSON";
const std::string NOT_OBJECT = "is not a JSON object";
const std::string BAD_ID = "has an id that is not a finite number";

// Strict JSON is required: no comments, NaN, Infinity, leading zeros or numbers beyond the double
// range, no invalid or overlong UTF-8 or lone surrogate escapes, and nothing after the object, not
// even a NUL. When parsing fails, the id comes from a text scan. It accepts only a literal
// top-level "id" key whose number is followed by a comma or a brace. So 12x, a cut-off 12, an
// escaped key, a string value or mismatched brackets before it all give no id.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeMalformedTest,
    ::testing::Values(
        MalformedCase{"Empty", "", NOT_JSON}, MalformedCase{"PlainText", "hello", NOT_JSON},
        MalformedCase{"Truncated", R"({"id":1,"command":"c")", NOT_JSON, 1},
        MalformedCase{"TrailingGarbage", R"({"id":1,"command":"c"} x)", NOT_JSON, 1},
        MalformedCase{"TrailingNul", "{\"id\":1,\"command\":\"c\"}\0"s, NOT_JSON, 1},
        MalformedCase{"NulThenGarbage", "{\"id\":1,\"command\":\"c\"}\0{]"s, NOT_JSON, 1},
        MalformedCase{"NulInString", "{\"id\":1,\"command\":\"c\0\"}"s, NOT_JSON, 1},
        MalformedCase{"Comment", R"({"id":1,/* c */"command":"c"})", NOT_JSON, 1},
        MalformedCase{"NaN", R"({"id":NaN,"command":"c"})", NOT_JSON},
        MalformedCase{"Infinity", R"({"id":-Infinity,"command":"c"})", NOT_JSON},
        MalformedCase{"OverflowingNumber", R"({"id":1e999,"command":"c"})", NOT_JSON},
        MalformedCase{"LeadingZero", R"({"id":01,"command":"c"})", NOT_JSON},
        MalformedCase{"InvalidUtf8", "{\"id\":1,\"command\":\"\xff\"}", NOT_JSON, 1},
        MalformedCase{"OverlongUtf8", "{\"id\":1,\"command\":\"\xc0\xaf\"}", NOT_JSON, 1},
        MalformedCase{"LoneSurrogateEscape", R"({"id":1,"command":"\ud800"})", NOT_JSON, 1},
        // The id of a message that does not parse: the first member named "id", found past the
        // members before it, brackets and quotes inside their strings included.
        MalformedCase{"IdAfterOtherMembers",
                      R"({"command":"\ud800","arguments":{"a":["}",{"b":"\"]"}]} , "id":5})",
                      NOT_JSON, 5},
        MalformedCase{"IdAmidWhitespace", " \n{ \"id\"\t: -2.5e1 ,\"command\":\"\\ud800\"}",
                      NOT_JSON, -25},
        MalformedCase{"FirstOfTwoIds", R"({"id":7,"command":"\ud800","id":8})", NOT_JSON, 7},
        MalformedCase{"IdCutOff", R"({"id":12)", NOT_JSON},
        MalformedCase{"IdFollowedByGarbage", R"({"id":12x,"command":"c"})", NOT_JSON},
        MalformedCase{"IdKeyEscaped", R"({"\u0069d":3,"command":"\ud800"})", NOT_JSON},
        MalformedCase{"IdString", R"({"id":"3","command":"\ud800"})", NOT_JSON},
        MalformedCase{"IdAfterMismatchedBrackets", R"({"a":[1},"id":3,"command":"c"})", NOT_JSON},
        MalformedCase{"IdInsideAnotherMember", R"({"a":{"id":3},"command":"\ud800"})", NOT_JSON},
        MalformedCase{"Array", R"([{"id":1,"command":"c"}])", NOT_OBJECT},
        MalformedCase{"String", R"("c")", NOT_OBJECT}, MalformedCase{"Null", "null", NOT_OBJECT},
        MalformedCase{"IdMissing", R"({"command":"c"})", "has no id"},
        MalformedCase{"IdNotANumber", R"({"id":"1","command":"c"})", BAD_ID},
        // A message that parses keeps the id the parser read: the last of several.
        MalformedCase{"LastOfTwoIdsBeforeNul", "{\"id\":7,\"command\":\"c\",\"id\":8}\0"s, NOT_JSON,
                      8},
        MalformedCase{"IdNull", R"({"id":null,"command":"c"})", BAD_ID},
        MalformedCase{"IdBoolean", R"({"id":true,"command":"c"})", BAD_ID},
        MalformedCase{"CommandMissing", R"({"id":7})", "has no command", 7},
        MalformedCase{"CommandEmpty", R"({"id":7,"command":""})", "has an empty command", 7},
        MalformedCase{"CommandNumber", R"({"id":7,"command":5})",
                      "has a command that is not a string", 7},
        MalformedCase{"CommandNull", R"({"id":7,"command":null})",
                      "has a command that is not a string", 7},
        MalformedCase{"ArgumentsArray", R"({"id":7,"command":"c","arguments":[]})",
                      "has arguments that are not an object", 7},
        MalformedCase{"ArgumentsNull", R"({"id":7,"command":"c","arguments":null})",
                      "has arguments that are not an object", 7},
        MalformedCase{"ArgumentsString", R"({"id":7,"command":"c","arguments":"{}"})",
                      "has arguments that are not an object", 7}),
    [](const ::testing::TestParamInfo<MalformedCase>& row) { return row.param.name; });

std::string padded_request(std::size_t size) {
  // The base message is 22 bytes. resize pads it with trailing spaces, which JSON allows after the
  // object, so only the length decides the outcome; a size below 22 would truncate it.
  std::string message = R"({"id":1,"command":"c"})";
  message.resize(size, ' ');
  return message;
}

TEST(DecodeBridgeRequest, SizeLimitIsInclusive) {
  // Exactly MAX_BRIDGE_MESSAGE_BYTES is accepted. One byte more is refused, yet the id of 1 is
  // still read.
  EXPECT_TRUE(shell::decode_bridge_request(padded_request(shell::MAX_BRIDGE_MESSAGE_BYTES)));

  const auto oversized =
      shell::decode_bridge_request(padded_request(shell::MAX_BRIDGE_MESSAGE_BYTES + 1));
  ASSERT_FALSE(oversized);
  EXPECT_EQ(oversized.error().message, "The bridge message is larger than 1048576 bytes");
  EXPECT_EQ(oversized.error().id, 1);
}

TEST(DecodeBridgeRequest, IdOfAnOversizedMessageIsSoughtWithinTheLimitOnly) {
  // An oversized message whose id ends with the comma at offset `comma`.
  const auto id_with_comma_at = [](std::size_t comma) {
    const std::string head = R"({"a":")";
    const std::string id = R"(","id":12)";
    const std::string message =
        head + std::string(comma - head.size() - id.size(), 'x') + id + R"(,"command":"c"})";
    return shell::decode_bridge_request(message).error().id;
  };
  // At MAX - 1 the terminating comma is the last byte within the limit, so id 12 is found. At MAX
  // it falls just outside, and the scan gives no id.
  EXPECT_EQ(id_with_comma_at(shell::MAX_BRIDGE_MESSAGE_BYTES - 1), 12);
  EXPECT_EQ(id_with_comma_at(shell::MAX_BRIDGE_MESSAGE_BYTES), std::nullopt);
}

// A request whose arguments hold arrays down to `depth` levels, counting the request as level 1.
std::string nested_request(std::size_t depth) {
  // The request object is level 1 and the arguments object level 2, so depth 128 needs 126 arrays.
  const std::size_t arrays = depth - 2;
  return R"({"id":1,"command":"c","arguments":{"a":)" + std::string(arrays, '[') +
         std::string(arrays, ']') + "}}";
}

TEST(DecodeBridgeRequest, DepthLimit) {
  // Depth 128 is accepted and 129 refused, while the id is still reported.
  EXPECT_TRUE(shell::decode_bridge_request(nested_request(shell::MAX_BRIDGE_MESSAGE_DEPTH)));

  const auto too_deep =
      shell::decode_bridge_request(nested_request(shell::MAX_BRIDGE_MESSAGE_DEPTH + 1));
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error().message, "The bridge message is nested deeper than 128 levels");
  EXPECT_EQ(too_deep.error().id, 1);
}

TEST(DecodeBridgeRequest, IdIsSoughtPastValuesNestedUpToTheDepthLimit) {
  // A member before the id whose value nests `levels` deep, in a message that does not parse.
  const auto id_after = [](std::size_t levels) {
    // The unparsable command forces the text scan, which must pass a value nested this deep before
    // reaching "id". It finds the id at the depth limit and gives up one level beyond.
    const std::string message = R"({"a":)" + std::string(levels, '[') + std::string(levels, ']') +
                                R"(,"id":3,"command":"\ud800"})";
    return shell::decode_bridge_request(message).error().id;
  };
  EXPECT_EQ(id_after(shell::MAX_BRIDGE_MESSAGE_DEPTH), 3);
  EXPECT_EQ(id_after(shell::MAX_BRIDGE_MESSAGE_DEPTH + 1), std::nullopt);
}

TEST(DecodeBridgeRequest, MaximalNestingWithinSizeLimitFailsCleanly) {
  // This is exactly MAX bytes, so the size check passes and the depth check must be the one to
  // refuse it.
  const std::string brackets(shell::MAX_BRIDGE_MESSAGE_BYTES / 2, '[');
  const std::string message = brackets + std::string(brackets.size(), ']');
  const auto request = shell::decode_bridge_request(message);
  ASSERT_FALSE(request);
  EXPECT_EQ(request.error().message, "The bridge message is nested deeper than 128 levels");

  EXPECT_FALSE(shell::decode_bridge_request(std::string(shell::MAX_BRIDGE_MESSAGE_BYTES, '{')));
  // However deep a message that does not parse opens, the id scan stays within its bounded stack.
  const std::string unclosed = R"({"a":)" + std::string(shell::MAX_BRIDGE_MESSAGE_BYTES - 5, '[');
  const auto scanned = shell::decode_bridge_request(unclosed);
  ASSERT_FALSE(scanned);
  EXPECT_EQ(scanned.error().id, std::nullopt);
}

// --- replies --------------------------------------------------------------------------------

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

TEST(EncodeBridgeReply, ErrorEscapesEverythingIntoAsciiJson) {
  // The text mixes quotes, a backslash, a newline, a tab, "</script>", a control byte and
  // multi-byte UTF-8 sequences. The reply must be pure ASCII without a raw newline, yet parse back
  // to this exact text, and the id must be written as an integer.
  const std::string text = "say \"hi\"\\\n\t</script>\x01 \xc3\xb6 \xe2\x80\xa8 \xf0\x9f\x98\x80";
  const std::string reply = shell::encode_bridge_error(7, text);
  EXPECT_TRUE(is_ascii(reply)) << reply;
  EXPECT_EQ(reply.find('\n'), std::string::npos) << reply;

  const json parsed = json::parse(reply);
  EXPECT_EQ(parsed, (json{{"id", 7}, {"error", text}}));
  EXPECT_TRUE(parsed["id"].is_number_integer()) << reply;
}

TEST(EncodeBridgeReply, InvalidUtf8BecomesReplacementCharacter) {
  // A stray byte and a lead byte cut off at the end each become the replacement character, so the
  // reply still parses. encode_bridge_result likewise yields valid JSON from invalid bytes in keys
  // and values.
  const std::string reply = shell::encode_bridge_error(1,
                                                       "a\xff"
                                                       "b\xc3");
  const json parsed = json::parse(reply);  // throws, failing the test, if not valid JSON
  EXPECT_EQ(parsed["error"],
            "a\xef\xbf\xbd"
            "b\xef\xbf\xbd");

  const std::string result_reply = shell::encode_bridge_result(1, json{{"k\xfe", "v\x80"}});
  EXPECT_TRUE(json::accept(result_reply)) << result_reply;
}

struct IdCase {
  const char* name;
  std::optional<double> id;
  std::string expected;
};

class EncodeIdTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(EncodeIdTest, WritesIdAsThePageWroteIt) {
  const IdCase& c = GetParam();
  // Integral ids are written without a fraction up to 2^53, fractions as they are, larger values
  // in exponent form, and a missing id as null.
  EXPECT_EQ(shell::encode_bridge_result(c.id, json::array({1, "x"})),
            R"({"id":)" + c.expected + R"(,"result":[1,"x"]})");
}

INSTANTIATE_TEST_SUITE_P(
    Table, EncodeIdTest,
    ::testing::Values(IdCase{"Integer", 42, "42"}, IdCase{"Negative", -3, "-3"},
                      IdCase{"Zero", 0, "0"}, IdCase{"Fraction", 2.5, "2.5"},
                      IdCase{"LargestExactInteger", 9007199254740992.0, "9007199254740992"},
                      IdCase{"BeyondExactIntegers", 1e300, "1e+300"},
                      IdCase{"Unreadable", std::nullopt, "null"}),
    [](const ::testing::TestParamInfo<IdCase>& row) { return row.param.name; });

TEST(EncodeBridgeReply, RoundTripsThroughDecodedId) {
  const auto request = shell::decode_bridge_request(R"({"id":123456789,"command":"c"})");
  ASSERT_TRUE(request);
  // 123456789 passes through a double during decoding and comes back out as the same digits.
  EXPECT_EQ(shell::encode_bridge_result(request->id, nullptr), R"({"id":123456789,"result":null})");
}

}  // namespace
