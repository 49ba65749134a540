// The transport against a scripted local responder: retries, time-outs, dropped
// connections, what goes on the wire, and the sender's life cycle rules.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "ingress/sender.hpp"
#include "tests/ingress/responder.hpp"
#include "tests/ingress/rows.hpp"

namespace {

using namespace ingress;
using namespace ingress_test;
using std::chrono::steady_clock;
using namespace std::chrono_literals;

// What a case changes of the sender's tuning; the rest keeps the sender's defaults.
struct Tuning {
    std::optional<std::chrono::milliseconds> retry = {}, request = {};
    std::optional<std::size_t> flush_bytes = {};
};

SenderConf conf_for(std::uint16_t port, Tuning tuning = {}) {
    SenderConf conf = parse_conf("http::addr=127.0.0.1:" + std::to_string(port) +
                                 ";username=brantevika;password=sentinelQT;");
    conf.retry_timeout = tuning.retry.value_or(conf.retry_timeout);
    conf.request_timeout = tuning.request.value_or(conf.request_timeout);
    conf.auto_flush_bytes = tuning.flush_bytes.value_or(conf.auto_flush_bytes);
    return conf;
}

// Rows n=0.. at times 1000.., in one write_rows call.
void send_numbered(Sender& s, int n) {
    static const RowShape shape("ingress_t", {"n"});
    s.write_rows(shape, static_cast<std::size_t>(n), [](std::size_t i, RowWriter& row) {
        row.column(0, static_cast<std::int64_t>(i));
        return TimestampNanos(1000 + static_cast<std::int64_t>(i));
    });
}

// Runs f, expects an IngressError, and gives it back with the time it took.
template <class F>
std::pair<IngressError, double> expect_failure(F&& f) {
    const auto start = steady_clock::now();
    try {
        f();
    } catch (const IngressError& e) {
        return {e, std::chrono::duration<double>(steady_clock::now() - start).count()};
    }
    ADD_FAILURE() << "no IngressError";
    return {IngressError(ErrorCode::invalid_api_call, ""), 0.0};
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(Responder, RequestShape) {
    Responder r({});
    Sender s(conf_for(r.port()));
    const RowShape shape("ingress_t", {"a", "b"});
    send_rows(s, shape, {{{1, Text{"x y"}}, TimestampNanos(42)}});
    const auto reqs = r.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].head.substr(0, reqs[0].head.find("\r\n")),
              "POST /write?precision=n HTTP/1.1");
    // base64("brantevika:sentinelQT")
    EXPECT_TRUE(contains(reqs[0].head, "Authorization: Basic YnJhbnRldmlrYTpzZW50aW5lbFFU"))
        << reqs[0].head;
    EXPECT_FALSE(contains(reqs[0].head, "Expect:")) << reqs[0].head;
    EXPECT_EQ(reqs[0].body, "ingress_t a=1i,b=\"x y\" 42\n");
    send_rows(s, shape, {});  // no rows: no request
    EXPECT_EQ(r.requests().size(), 1u);
}

TEST(Responder, ServerErrorIsRetriedOnce) {
    Responder r({answer(500, R"({"message":"busy"})"), answer(204)});
    Sender s(conf_for(r.port()));
    send_numbered(s, 3);
    const auto reqs = r.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].body, reqs[1].body);
}

TEST(Responder, PersistentServerErrorGivesUpWithinRetryTimeout) {
    std::vector<Step> script(200, answer(503, R"({"message":"overloaded"})"));
    Responder r(script);
    Sender s(conf_for(r.port(), {.retry = 400ms}));
    const auto [e, seconds] = expect_failure([&] { send_numbered(s, 1); });
    EXPECT_EQ(e.code(), ErrorCode::server_flush_error);
    EXPECT_TRUE(contains(e.what(), "HTTP 503")) << e.what();
    EXPECT_TRUE(contains(e.what(), "overloaded")) << e.what();
    EXPECT_LT(seconds, 2.0);
    EXPECT_GE(r.requests().size(), 2u);
    EXPECT_LE(r.requests().size(), 10u);
}

TEST(Responder, ClientErrorIsFinalAndCarriesQuestDbsMessage) {
    Responder r({{Step::reply, 400,
                  R"({"code":"invalid","message":"cast error for column x","line":1,)"
                  R"("errorId":"abc-1"})"}});
    Sender s(conf_for(r.port()));
    const auto [e, seconds] = expect_failure([&] { send_numbered(s, 1); });
    EXPECT_EQ(e.code(), ErrorCode::server_flush_error);
    EXPECT_TRUE(contains(e.what(), "HTTP 400")) << e.what();
    EXPECT_TRUE(contains(e.what(), "cast error for column x")) << e.what();
    EXPECT_TRUE(contains(e.what(), "abc-1")) << e.what();
    EXPECT_EQ(r.requests().size(), 1u);

    // The sender is spent now, and says why.
    const auto [again, _] = expect_failure([&] { send_numbered(s, 1); });
    EXPECT_EQ(again.code(), ErrorCode::invalid_api_call);
    EXPECT_TRUE(contains(again.what(), "HTTP 400")) << again.what();
    EXPECT_NO_THROW(s.close());
}

TEST(Responder, NonJsonErrorBodyIsShownPrintably) {
    Responder r({answer(404, "no such\x01 endpoint\n")});
    Sender s(conf_for(r.port()));
    const auto [e, _] = expect_failure([&] { send_numbered(s, 1); });
    EXPECT_TRUE(contains(e.what(), "HTTP 404: no such\\x01 endpoint")) << e.what();
}

TEST(Responder, HungRequestTimesOut) {
    Responder r({hang()});
    Sender s(conf_for(r.port(), {.retry = 0ms, .request = 300ms}));
    const auto [e, seconds] = expect_failure([&] { send_numbered(s, 1); });
    EXPECT_EQ(e.code(), ErrorCode::socket_error);
    EXPECT_TRUE(contains(e.what(), "imed out")) << e.what();
    EXPECT_GE(seconds, 0.25);
    EXPECT_LT(seconds, 2.0);
}

TEST(Responder, HungThenAnsweredIsRetried) {
    Responder r({hang(), answer(204)});
    Sender s(conf_for(r.port(), {.retry = 3000ms, .request = 300ms}));
    send_numbered(s, 2);
    EXPECT_EQ(r.requests().size(), 2u);
}

TEST(Responder, ServerGoneMidRequest) {
    {
        Responder r({drop()});
        Sender s(conf_for(r.port(), {.retry = 0ms}));
        const auto [e, _] = expect_failure([&] { send_numbered(s, 1); });
        EXPECT_EQ(e.code(), ErrorCode::socket_error);
        EXPECT_TRUE(contains(e.what(), "127.0.0.1:" + std::to_string(r.port()))) << e.what();
    }
    {
        Responder r({drop(), answer(204)});
        Sender s(conf_for(r.port()));
        send_numbered(s, 1);
        EXPECT_EQ(r.requests().size(), 2u);
    }
}

TEST(Responder, NothingListening) {
    const std::uint16_t port = unused_port();
    Sender s(conf_for(port, {.retry = 0ms}));
    const auto [e, seconds] = expect_failure([&] { send_numbered(s, 1); });
    EXPECT_EQ(e.code(), ErrorCode::socket_error);
    EXPECT_TRUE(contains(e.what(), "cannot reach QuestDB")) << e.what();
    EXPECT_FALSE(contains(e.what(), "sentinelQT")) << e.what();
    EXPECT_LT(seconds, 1.0);

    // With retries the refusal is tried again, but never past the retry time-out.
    Sender r(conf_for(port, {.retry = 500ms}));
    const auto [e2, seconds2] = expect_failure([&] { send_numbered(r, 1); });
    EXPECT_EQ(e2.code(), ErrorCode::socket_error);
    EXPECT_TRUE(contains(e2.what(), "attempts")) << e2.what();
    EXPECT_LT(seconds2, 2.0);
}

TEST(Responder, AutoFlushSendsWholeLines) {
    Responder r({});
    Sender s(conf_for(r.port(), {.flush_bytes = 200}));
    send_numbered(s, 100);
    const auto reqs = r.requests();
    EXPECT_GT(reqs.size(), 5u);
    std::string all;
    for (const auto& q : reqs) {
        ASSERT_FALSE(q.body.empty());
        EXPECT_EQ(q.body.back(), '\n');
        EXPECT_LT(q.body.size(), 200u + 40u);
        all += q.body;
    }
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        expected += "ingress_t n=" + std::to_string(i) + "i " + std::to_string(1000 + i) + "\n";
    }
    EXPECT_EQ(all, expected);
}

// write_rows sends each full buffer while the next one is written: the same lines in the same
// order, a failed request still reported (later), and a failing caller still waiting for the
// request in flight.
TEST(Responder, WriteRowsSendsWhileWritingTheNextRequest) {
    const RowShape shape("ingress_t", {"n"});
    const auto fill = [](std::size_t i, RowWriter& row) {
        row.column(0, static_cast<std::int64_t>(i));
        return TimestampNanos(1000 + static_cast<std::int64_t>(i));
    };
    Responder r({});
    Sender s(conf_for(r.port(), {.flush_bytes = 200}));
    s.write_rows(shape, 25, fill);
    const auto reqs = r.requests();
    ASSERT_EQ(reqs.size(), 3u);
    std::string all, expected;
    for (const auto& q : reqs) all += q.body;
    for (int i = 0; i < 25; ++i)
        expected += "ingress_t n=" + std::to_string(i) + "i " + std::to_string(1000 + i) + "\n";
    EXPECT_EQ(all, expected);

    Responder refusing({answer(204), answer(400, R"({"message":"no room"})")});
    Sender t(conf_for(refusing.port(), {.flush_bytes = 200}));
    const auto [e, _] = expect_failure([&] { t.write_rows(shape, 45, fill); });
    EXPECT_EQ(e.code(), ErrorCode::server_flush_error);
    EXPECT_TRUE(contains(e.what(), "no room")) << e.what();
    EXPECT_EQ(refusing.requests().size(), 2u);  // nothing sent after the refusal
    const auto [after, __] = expect_failure([&] { send_numbered(t, 1); });
    EXPECT_EQ(after.code(), ErrorCode::invalid_api_call);

    Responder answering({answer(204), answer(204)});
    Sender u(conf_for(answering.port(), {.flush_bytes = 200}));
    EXPECT_THROW(u.write_rows(shape, 30,
                              [&](std::size_t i, RowWriter& row) {
                                  if (i == 25) throw std::runtime_error("the caller fails");
                                  return fill(i, row);
                              }),
                 std::runtime_error);
    EXPECT_EQ(answering.requests().size(), 2u);  // the second one was answered before that
}

// Rows a failing fill leaves behind are never sent, by the destructor or by close.
TEST(Responder, UnsentRowsAreNeverSentByTheDestructorOrClose) {
    const RowShape shape("ingress_t", {"n"});
    const auto failing_at = [](std::size_t stop) {
        return [stop](std::size_t i, RowWriter& row) {
            if (i == stop) throw std::runtime_error("the caller fails");
            row.column(0, 1);
            return TimestampNanos(1);
        };
    };
    Responder r({});
    {
        Sender s(conf_for(r.port()));
        EXPECT_THROW(s.write_rows(shape, 10, failing_at(5)), std::runtime_error);
    }  // destroyed with 5 rows
    {
        Sender s(conf_for(r.port()));
        EXPECT_THROW(s.write_rows(shape, 10, failing_at(3)), std::runtime_error);
        const auto [e, _] = expect_failure([&] { s.close(); });
        EXPECT_EQ(e.code(), ErrorCode::invalid_api_call);
        EXPECT_TRUE(contains(e.what(), "3 rows not flushed")) << e.what();
        const auto [after, __] = expect_failure([&] { send_numbered(s, 1); });
        EXPECT_TRUE(contains(after.what(), "closed")) << after.what();
    }
    EXPECT_EQ(r.requests().size(), 0u);
    {
        Sender s(conf_for(r.port()));
        send_numbered(s, 2);
        EXPECT_NO_THROW(s.close());
        EXPECT_NO_THROW(s.close());
    }
    EXPECT_EQ(r.requests().size(), 1u);
}

}  // namespace
