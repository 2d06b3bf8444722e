/*
 * Checks that THttpRequest finds headers by name regardless of case, with the first match winning,
 * and joins all headers in order into a CRLF-separated block, and that THttpResponse sends only
 * once.
 */
#include "service/http_types.h"

#include <gtest/gtest.h>

namespace quitandeiro {
namespace {

TEST(HttpTypes, HeadersByNameAndRawBlock) {
  THttpRequest request;
  // Two spellings of Content-Type: the lookup must return the first one, while the raw block keeps
  // both in their given order.
  request.Headers = {{"Host", "x"}, {"Content-Type", "text/plain"}, {"content-type", "other"}};
  ASSERT_TRUE(request.Header("CONTENT-TYPE").has_value());
  EXPECT_EQ(*request.Header("content-type"), "text/plain");
  EXPECT_FALSE(request.Header("Accept").has_value());
  EXPECT_EQ(request.RawHeaders(), "Host: x\r\nContent-Type: text/plain\r\ncontent-type: other");
}

TEST(HttpTypes, WriteNowSendsOnce) {
  THttpResponse response;
  int sent = 0;
  response.Sender = [&sent](THttpResponse&) { ++sent; };
  EXPECT_FALSE(response.Written());
  response.WriteNow();
  response.WriteNow();
  EXPECT_TRUE(response.Written());
  EXPECT_EQ(sent, 1);
}

}  // namespace
}  // namespace quitandeiro
