// Where --gdb listens: a port, or a host (a name or an address) and a port; anything else is
// refused with one clear message.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "phonesim/gdb/listen.h"

namespace gdb_test {
namespace {

bool reaches(int port) {  // a debugger on this machine can connect to it at 127.0.0.1
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

TEST(DebuggerAddress, APortOrAHostByNameOrAddress) {
  for (const char* where : {"0", "localhost:0", "127.0.0.1:0", ":0"}) {
    auto listener = phonesim::gdb::listen(where);
    EXPECT_GT(listener->port(), 0) << where;
    EXPECT_TRUE(reaches(listener->port())) << where;
  }
}

TEST(DebuggerAddress, AnythingElseIsRefusedWithItsReason) {
  struct Case {
    const char* where;
    const char* said;
  };
  for (const Case& c : {Case{"localhost:99999", "--gdb takes [HOST:]PORT"}, Case{"localhost:", "--gdb takes"},
                        Case{"port", "--gdb takes"}, Case{"no-such-host.invalid:0", "debugger host 'no-such-host.invalid'"}}) {
    try {
      phonesim::gdb::listen(c.where);
      ADD_FAILURE() << c.where << " was taken";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << c.where << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace gdb_test
