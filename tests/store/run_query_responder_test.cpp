#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>

#include "core/failure.hpp"
#include "store/printed_form.hpp"
#include "store/run_query.hpp"
#include "store/schema.hpp"
#include "tests/store/local_responder.hpp"

namespace tessim {
namespace {

using testing::http_reply;
using testing::LocalResponder;
using testing::query_parameter;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// A loopback address on which no test starts a QuestDB.
constexpr const char* kNobody = "127.0.0.254";

std::string request_line(const std::string& head) {
    return head.substr(0, head.find("\r\n"));
}

TEST(RunQueryRequest, RequestLineAndBasicAuthentication) {
    LocalResponder responder({http_reply(200, R"({"ok":1})")});
    CaptureStdout();
    const auto answer = run_query(responder.base_url(), std::string(kShowColumns));
    EXPECT_EQ(GetCapturedStdout(), "");
    ASSERT_TRUE(answer.has_value());
    const auto requests = responder.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(request_line(requests[0]),
              "GET /exec?query=SHOW+COLUMNS+FROM+tessimClientes&fmt=json HTTP/1.1");
    EXPECT_NE(requests[0].find("\r\nAuthorization: Basic YnJhbnRldmlrYTpzZW50aW5lbFFU\r\n"),
              std::string::npos)
        << requests[0];
}

// The creation statement travels whole in the query string, line feeds, quotes and runs of
// spaces encoded: nothing but unreserved characters and escapes goes out raw, and the
// parameter decodes back to the statement.
TEST(RunQueryRequest, CreationStatementIsEncodedWhole) {
    LocalResponder responder({http_reply(200, R"({"ddl":"OK"})")});
    ASSERT_TRUE(run_query(responder.base_url(), std::string(kCreateTable)).has_value());
    const auto requests = responder.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string line = request_line(requests[0]);
    ASSERT_EQ(line.rfind("GET /exec?", 0), 0u);
    ASSERT_EQ(line.substr(line.size() - 9), " HTTP/1.1");
    const std::string query_string = line.substr(10, line.size() - 10 - 9);
    EXPECT_EQ(query_string.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                             "0123456789-._~+%=&"),
              std::string::npos)
        << query_string;
    EXPECT_EQ(query_string.rfind("query=%0A++++++++CREATE+TABLE+%27tessimClientes%27+%28%0A", 0),
              0u);
    EXPECT_EQ(query_string.substr(query_string.size() - 9), "&fmt=json");
    EXPECT_EQ(query_parameter(requests[0], "query"), kCreateTable);
}

// Replies the real server does not give on demand: each body comes back decoded whatever
// the status, and nothing is printed.
TEST(RunQueryReply, BodiesComeBackWhateverTheStatus) {
    const struct {
        int status;
        const char* body;
        const char* printed;
    } cases[] = {
        {400, R"({"query":"x","error":"bad","position":0})",
         "{'query': 'x', 'error': 'bad', 'position': 0}"},
        {500, R"({"error":"internal"})", "{'error': 'internal'}"},
        {401, R"({"error":"unauthorized"})", "{'error': 'unauthorized'}"},
        {302, R"([1,2])", "[1, 2]"},
        {200, R"([["a",1],["b",2.0]])", "[['a', 1], ['b', 2.0]]"},
        {200, R"("just a text")", "'just a text'"},
        {200, "null", "None"},
        {200, R"({"a":1,"b":2,"a":{"c":3}})", "{'a': {'c': 3}, 'b': 2}"},
        {200, R"({"big":18446744073709551615,"neg":-9223372036854775808})",
         "{'big': 18446744073709551615, 'neg': -9223372036854775808}"},
        {200, R"({"beyond":18446744073709551616})", "{'beyond': 1.8446744073709552e+19}"},
    };
    for (const auto& c : cases) {
        LocalResponder responder({http_reply(c.status, c.body)});
        CaptureStdout();
        const auto answer = run_query(responder.base_url(), "select 1");
        EXPECT_EQ(GetCapturedStdout(), "") << c.body;
        ASSERT_TRUE(answer.has_value()) << c.body;
        EXPECT_EQ(printed_form(answer), c.printed) << c.status << " " << c.body;
    }
}

TEST(RunQueryReply, BigIntegersStayExact) {
    LocalResponder responder({http_reply(200, R"([18446744073709551615,-9223372036854775808])")});
    const auto answer = run_query(responder.base_url(), "select 1");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ((*answer)[0].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ((*answer)[1].get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
}

TEST(RunQueryReply, NonJsonBodyFailsWithoutPrinting) {
    const std::string replies[] = {
        http_reply(200, ""),
        http_reply(502, "<html><body>Bad Gateway</body></html>", "text/html"),
        http_reply(200, R"({"dataset":[)"),
    };
    for (const auto& reply : replies) {
        LocalResponder responder({reply});
        CaptureStdout();
        EXPECT_THROW(run_query(responder.base_url(), "select 1"), QueryEndpointFailure);
        EXPECT_EQ(GetCapturedStdout(), "");
    }
}

// Transport failures print one "Error: " line with libcurl's own description.
TEST(RunQueryTransport, BrokenExchangesPrintOneErrorLine) {
    const struct {
        std::string reply;
        std::string line;
    } cases[] = {
        {"", "Error: Empty reply from server\n"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"a\":",
         "Error: transfer closed with 95 bytes remaining to read\n"},
        {"not http at all\r\n\r\n", "Error: Received HTTP/0.9 when not allowed\n"},
    };
    for (const auto& c : cases) {
        LocalResponder responder({c.reply});
        CaptureStdout();
        const auto answer = run_query(responder.base_url(), "select 1");
        const std::string out = GetCapturedStdout();
        EXPECT_FALSE(answer.has_value());
        EXPECT_EQ(out, c.line);
    }
}

TEST(RunQueryTransport, ConfiguredAddressOnPort9000) {
    EXPECT_EQ(questdb_exec_base(kNobody), "http://127.0.0.254:9000");

    CaptureStdout();
    const auto answer = run_query(questdb_exec_base(kNobody), "select 1");
    const std::string out = GetCapturedStdout();
    EXPECT_FALSE(answer.has_value());
    EXPECT_EQ(out.rfind("Error: Failed to connect to " + std::string(kNobody) + " port 9000", 0),
              0u)
        << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
    EXPECT_EQ(out.back(), '\n');
}

TEST(RunQueryTransport, MalformedAddressIsATransportFailure) {
    CaptureStdout();
    const auto answer = run_query(questdb_exec_base("bad host"), "select 1");
    const std::string out = GetCapturedStdout();
    EXPECT_FALSE(answer.has_value());
    EXPECT_EQ(out.rfind("Error: ", 0), 0u) << out;
    EXPECT_GT(out.size(), std::string("Error: \n").size());
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
}

// For callers that must not print, a failed exchange is no answer.
TEST(RunQueryTransport, FailedExchangeIsSilentlyNoAnswer) {
    CaptureStdout();
    EXPECT_FALSE(silent_query(questdb_exec_base(kNobody), "select 1").has_value());
    EXPECT_EQ(GetCapturedStdout(), "");
}

TEST(RunQueryTransport, EnvironmentProxyIsIgnored) {
    LocalResponder responder({http_reply(200, R"({"ok":true})")});
    ::setenv("http_proxy", "http://127.0.0.1:1", 1);
    ::setenv("HTTP_PROXY", "http://127.0.0.1:1", 1);
    ::setenv("ALL_PROXY", "http://127.0.0.1:1", 1);
    const auto answer = run_query(responder.base_url(), "select 1");
    ::unsetenv("http_proxy");
    ::unsetenv("HTTP_PROXY");
    ::unsetenv("ALL_PROXY");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(printed_form(answer), "{'ok': True}");
    EXPECT_EQ(responder.requests().size(), 1u);
}

}  // namespace
}  // namespace tessim
