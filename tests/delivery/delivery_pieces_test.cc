// The parts of delivery that need no network: listener URLs, the export
// request and how its answer is judged, and the ledger's bookkeeping.

#include <sstream>

#include <gtest/gtest.h>

#include "delivery/delivery_ledger.h"
#include "delivery/export_body.h"
#include "delivery/export_request.h"
#include "delivery/listener_url.h"

namespace {

TEST(ListenerUrlTest, ReadsWhatDestinationsHold) {
  struct TCase {
    const char* text;
    bool tls;
    const char* host;
    unsigned short port;
    const char* target;
    const char* hostHeader;
  } cases[] = {
      {"http://127.0.0.1:5990/cimlistener", false, "127.0.0.1", 5990, "/cimlistener", "127.0.0.1:5990"},
      {"HTTPS://Listener.example:443/a/b?c=d#frag", true, "Listener.example", 443, "/a/b?c=d", "Listener.example"},
      {"listener.example", false, "listener.example", 80, "/", "listener.example"},
      {"https://[::1]:5989", true, "::1", 5989, "/", "[::1]:5989"},
      {"http://[fe80::1]/x", false, "fe80::1", 80, "/x", "[fe80::1]"},
      {"http://host?only=query", false, "host", 80, "/?only=query", "host"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::string problem;
    const std::optional<TListenerUrl> url = ParseListenerUrl(c.text, &problem);
    ASSERT_TRUE(url) << problem;
    EXPECT_EQ(url->tls, c.tls);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->target, c.target);
    EXPECT_EQ(url->HostHeader(), c.hostHeader);
  }
}

TEST(ListenerUrlTest, RefusesWhatCannotBeUsed) {
  struct TCase {
    const char* text;
    const char* problem;
  } cases[] = {
      {"ftp://host/x", "scheme"},        {"http://", "no host"},
      {"http://host:0/", "port"},        {"http://host:65536/", "port"},
      {"http://host:80x/", "port"},      {"http://user:pw@host/", "credentials"},
      {"http://[::1/", "bracket"},       {"http://[nothere]/", "IPv6"},
      {"http://ho st/", "host name"},    {"http://host/a b", "blank"},
      {"http://[::1]x/", "after"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::string problem;
    EXPECT_FALSE(ParseListenerUrl(c.text, &problem));
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
}

TEST(ExportRequestTest, Base64AsRfc4648Writes) {
  const std::pair<std::string, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
      {std::string("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(Base64(bytes), text);
}

// A body in pieces reads as the pieces joined, the insert at its place;
// the request's head announces exactly that many bytes.
TEST(ExportRequestTest, BodyInPiecesIsSentAsOneText) {
  const auto shared = std::make_shared<const std::string>("<I><P></P></I>");
  struct TCase {
    TExportBody body;
    const char* text;
  } cases[] = {
      {TExportBody("whole"), "whole"},
      {TExportBody("<M>", shared, 6, "<V>f</V>", "</M>"), "<M><I><P><V>f</V></P></I></M>"},
      {TExportBody("", shared, 0, "x", ""), "x<I><P></P></I>"},
      {TExportBody("h", shared, std::string::npos, "", "t"), "h<I><P></P></I>t"},  // at the end
      {TExportBody("h", nullptr, 3, "i", "t"), "hit"},
  };
  std::string problem;
  const TListenerUrl url = *ParseListenerUrl("http://127.0.0.1:5988/cimlistener", &problem);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.body.Text(), c.text);
    EXPECT_EQ(c.body.Size(), std::string(c.text).size());
    const TExportPost post = MakeExportPost(url, "", "", std::make_shared<const TExportBody>(c.body));
    EXPECT_NE(post.head.find("\r\nContent-Length: " + std::to_string(c.body.Size()) + "\r\n"), std::string::npos);
  }
  const TExportPost post = MakeExportPost(url, "Aladdin", "open sesame", std::make_shared<const TExportBody>("b"));
  EXPECT_EQ(post.head.rfind("POST /cimlistener HTTP/1.1\r\nHost: 127.0.0.1:5988\r\n", 0), 0u) << post.head;
  EXPECT_NE(post.head.find("\r\nAuthorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"), std::string::npos);
  EXPECT_NE(post.head.find("\r\nCIMExport: MethodRequest\r\nCIMExportMethod: ExportIndication\r\n"),
            std::string::npos);
  EXPECT_EQ(post.head.substr(post.head.size() - 4), "\r\n\r\n");
}

TEST(ExportRequestTest, JudgesTheListenersAnswer) {
  struct TCase {
    unsigned status;
    const char* body;
    bool accepted;
    const char* problem;
  } cases[] = {
      {200, "<CIM><MESSAGE><SIMPLEEXPRSP><EXPMETHODRESPONSE NAME=\"ExportIndication\"/></SIMPLEEXPRSP>", true, ""},
      {200, "", true, ""},
      {200, "<EXPMETHODRESPONSE><ERROR CODE=\"4\" DESCRIPTION=\"bad &amp; worse\"/>", false,
       "CIM error 4: bad &amp; worse"},
      {200, "<ERROR\n  DESCRIPTION='x' CODE='7'>", false, "CIM error 7: x"},
      {500, "", false, "HTTP 500"},
      {401, "", false, "HTTP 401"},
      {204, "", false, "HTTP 204"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.body);
    TExportAnswer answer{static_cast<boost::beast::http::status>(c.status), 11};
    answer.body() = c.body;
    std::string problem;
    EXPECT_EQ(ExportAccepted(answer, &problem), c.accepted);
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
}

// Forgetting a destination while its front indication is in flight: the
// late outcome of that try must not remove or count what was queued after.
TEST(DeliveryLedgerTest, LateOutcomeOfAForgottenTryChangesNothing) {
  std::ostringstream log;
  TDeliveryLedger ledger(2, log);
  const TDestination to{"dest", "http://127.0.0.1:1/", "", ""};
  auto body = std::make_shared<const TExportBody>("one");
  EXPECT_EQ(ledger.Add(to, body, "s"), TDeliveryLedger::EAdded::kWake);
  EXPECT_EQ(ledger.Add(to, body, "s"), TDeliveryLedger::EAdded::kQueued);
  EXPECT_EQ(ledger.Add(to, body, "s"), TDeliveryLedger::EAdded::kDropped);  // full at 2
  const auto first = ledger.Next("dest");
  ASSERT_TRUE(first);
  EXPECT_EQ(ledger.Forget("dest"), 2u);
  EXPECT_EQ(ledger.Add(to, std::make_shared<const TExportBody>("two"), "s"), TDeliveryLedger::EAdded::kQueued);
  ledger.Delivered("dest", first->generation);
  ledger.GiveUp("dest", first->generation, EDeliveryFailure::kRetriesSpent, "late");
  EXPECT_FALSE(ledger.Retried("dest", first->generation));
  const TDeliveryCounts counts = ledger.Counts("dest");
  EXPECT_EQ(counts.sent, 0u);
  EXPECT_EQ(counts.dropped, 3u);
  EXPECT_EQ(counts.queued, 1u);
  EXPECT_EQ(counts.retried, 0u);
  const auto next = ledger.Next("dest");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->body->Text(), "two");
  // Only the overflow was a failure to report; forgetting is not.
  const auto failures = ledger.TakeFailures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].kind, EDeliveryFailure::kQueueOverflow);
}

}  // namespace
