// ddhost serve as a user runs it, with ddhost as the client in another
// process: over HART-IP and on a serial line (a null-modem pair of
// pseudo-terminals the test makes), the transmitter's values set by
// --device-set, version 2 with a key file, the warning for an address beyond
// loopback, usage errors, and Ctrl-C or SIGTERM ending it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <fstream>

#include "in_order.h"
#include "null_modem.h"
#include "program.h"
#include "device_lines.h"
#include "run_program.h"
#include "scratch.h"

namespace {

using std::chrono::seconds;
using tools_test::Program;
using tools_test::Ddhost;
using tools_test::NullModem;

// Ends the line `ddhost serve` prints once it is ready. The tests wait for it, newline included,
// before starting a client: by then the server is listening and the whole line, with the port it
// took, can be read from its output.
constexpr const char* kServing = "(Ctrl-C stops)\n";

// Counts newlines, not pieces of text: a message without its final newline counts as 0, so a check
// for one line also demands that the line is ended.
int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// The port `ddhost serve --port 0` says it took: "... on ADDRESS:PORT (Ctrl-C stops)".
std::string PortServed(const Program& serve) {
  const std::string& out = serve.Out();
  const std::size_t end = out.find(" (Ctrl-C stops)");
  // Searches backwards from the suffix, because the same line may hold earlier colons, as in a key
  // file's path. Without the suffix, end is npos and the whole text is searched; the return below
  // then discards the result.
  const std::size_t colon = out.rfind(':', end);
  return end == std::string::npos || colon == std::string::npos ? "" : out.substr(colon + 1, end - colon - 1);
}

// Write protection set on the command line holds over HART-IP: the write is
// refused with 7 and the device keeps its tag.
TEST(DdhostServe, ServesTheTransmitterWithItsDeviceSettingsOverHartIp) {
  // Port 0 lets the system pick a free port, so that tests running side by side do not compete for
  // one.
  Program serve(DDHOST_FILE, {"serve", "--port", "0", "--device-set", "write_protect=1"});
  ASSERT_TRUE(serve.WaitForOutput(kServing, seconds(30))) << serve.Out() << serve.Err();
  const std::string device = "hart-ip://127.0.0.1:" + PortServed(serve);

  // The quotes keep the value with its space one shell argument. Exit 1 is the device's refusal,
  // unlike the 2 of a usage error.
  const auto write = Ddhost("--device " + device + " write 'tag=TANK 9' </dev/null");
  EXPECT_EQ(write.exit_code, 1) << write.err;
  // Seeing the command before its response shows that the write was sent and the transmitter
  // refused it, not a check in the client.
  EXPECT_TRUE(tools_test::ShowsInOrder(write.out, {"-> command 18 write_tag_descriptor_date: tag = TANK 9",
                                                   "<- response code 7 "}));
  // A new process reads the tag, so the value comes from the serving transmitter and not from
  // anything the writing client kept.
  const auto read = Ddhost("--device " + device + " read tag");
  EXPECT_EQ(read.exit_code, 0) << read.err;
  EXPECT_NE(read.out.find("LT-101"), std::string::npos) << read.out;

  EXPECT_EQ(serve.Stop(SIGTERM, seconds(10)), 0);
  EXPECT_EQ(serve.Err(), "");  // loopback: nothing to warn of
  EXPECT_TRUE(tools_test::ShowsInOrder(serve.Out(), {kServing, "stopped after "}));
}

// Beyond loopback version-1 sessions are served only when allowed, and then
// warned of; with keys alone there is nothing to warn of.
TEST(DdhostServe, WarnsWhenServingVersion1BeyondLoopback) {
  // Without --allow-insecure or a key file this address is refused; RefusesKeysItCannotServeWith
  // holds that case.
  Program serve(DDHOST_FILE, {"serve", "--listen", "0.0.0.0", "--port", "0", "--allow-insecure"});
  ASSERT_TRUE(serve.WaitForOutput(kServing, seconds(30))) << serve.Out() << serve.Err();
  EXPECT_EQ(serve.Stop(SIGINT, seconds(10)), 0);
  // Compared as a whole, so a second warning or any other text on standard error fails the test
  // too.
  EXPECT_EQ(serve.Err(),
            "ddhost: warning: listening on 0.0.0.0, beyond loopback: an unauthenticated device that accepts writes is "
            "now reachable from the network\n");
}

// Adds key files to the scratch folder; their mode matters as much as their text, since ddhost
// refuses a key file that others can read.
class DdhostServeKeys : public tools_test::ScratchFolder {
 protected:
  // The default mode is the one ddhost accepts; tests pass a wider one to provoke the refusal.
  std::string Write(const std::string& name, const std::string& text, mode_t mode = 0600) {
    const std::string path = (root_ / name).string();
    // The unnamed stream is closed at the end of this statement, so the text is in the file before
    // anything reads it. The mode is then set explicitly, as a new file's own mode would depend on
    // the umask.
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
    return path;
  }
};

// serve --psk-file and --device hart-ips:// --psk-file, as a user runs them:
// the session works, and every way it cannot is one line naming why.
TEST_F(DdhostServeKeys, ServesVersion2ToAClientWithTheKey) {
  const std::string key = "00112233445566778899aabbccddeeff";
  // Two identities, so that a client using this same file must say which one it means.
  const std::string server_keys = Write("server.keys", "plant-a " + key + "\nplant-b 0102030405060708090a0b0c0d0e0f10\n");
  const std::string client_key = Write("client.keys", "plant-a " + key + "\n");
  // Same identity as the server's but another key, so the failure comes from the handshake and not
  // from an unknown name.
  const std::string wrong_key = Write("wrong.keys", "plant-a ffeeddccbbaa99887766554433221100\n");
  // The right key in a file of the wrong mode: nothing but the mode can cause the refusal.
  const std::string open_key = Write("open.keys", "plant-a " + key + "\n", 0644);
  Program serve(DDHOST_FILE, {"serve", "--listen", "0.0.0.0", "--port", "0", "--psk-file", server_keys});
  ASSERT_TRUE(serve.WaitForOutput(kServing, seconds(30))) << serve.Out() << serve.Err();
  EXPECT_NE(serve.Out().find("over HART-IP, version 2 with the keys of " + server_keys + " only, on 0.0.0.0:"),
            std::string::npos)
      << serve.Out();
  const std::string where = "127.0.0.1:" + PortServed(serve);

  // The client's file holds a single identity, so none has to be named.
  const auto read = Ddhost("--device hart-ips://" + where + " --psk-file " + client_key + " read tag");
  EXPECT_EQ(read.exit_code, 0) << read.err;
  EXPECT_NE(read.out.find("LT-101"), std::string::npos) << read.out;
  const auto named = Ddhost("--device hart-ips://" + where + " --psk-file " + server_keys + " --psk-identity plant-b read tag");
  EXPECT_EQ(named.exit_code, 0) << named.err;

  // Exit 1 stands for a session the server did not grant, for a wrong key or version 1; exit 2 for
  // a command line or key file that cannot be used.
  const struct {
    std::string arguments;
    int exit_code;
    std::string error;
  } kRefusals[] = {
      {"--device hart-ips://" + where + " --psk-file " + wrong_key, 1,
       "ddhost: hart-ips://" + where + ": TLS handshake failed: the server holds another key for the identity \"plant-a\""},
      {"--device hart-ips://" + where + " --psk-file " + server_keys + " --psk-identity plant-c", 2,
       "ddhost: key file " + server_keys + " has no line for the identity \"plant-c\""},
      {"--device hart-ips://" + where + " --psk-file " + server_keys, 2,
       "ddhost: key file " + server_keys + " holds 2 identities: the one to use must be named (--psk-identity NAME)"},
      {"--device hart-ips://" + where + " --psk-file " + open_key, 2,
       "ddhost: key file " + open_key + " has mode 0644: a key file must be readable by its owner only"},
      {"--device hart-ip://" + where, 1,
       "ddhost: hart-ip://" + where + ": the server refused the session: version not supported (status 14); the "
       "server speaks HART-IP version 2"},
      {"--device hart-ips://" + where, 2, "ddhost: --device hart-ips://" + where + " needs --psk-file FILE"},
      {"--device hart-ip://" + where + " --psk-file " + client_key, 2,
       "ddhost: --psk-file is for --device hart-ips://HOST[:PORT], for serve and for monitor"},
  };
  for (const auto& test : kRefusals) {
    SCOPED_TRACE(test.arguments);
    const auto run = Ddhost(test.arguments + " read tag");
    EXPECT_EQ(run.exit_code, test.exit_code) << run.err;
    // After the line naming the device, when the session got that far: one line why.
    const std::string reason = tools_test::WithoutDeviceLines(run.err);
    EXPECT_EQ(Lines(reason), 1) << run.err;
    // Finding the text at position 0 makes this a prefix test: the message may go on after the
    // expected words.
    EXPECT_EQ(reason.rfind(test.error, 0), 0u) << run.err;
    // No error may repeat the key, including those that concern the key file itself.
    EXPECT_EQ(run.err.find(key), std::string::npos);
  }
  EXPECT_EQ(serve.Stop(SIGTERM, seconds(10)), 0);
  EXPECT_EQ(serve.Err(), "");  // keys alone: nothing unauthenticated to warn of
  EXPECT_EQ(serve.Out().find(key), std::string::npos);
}

// The key text plays no part in these refusals: a missing key file, its mode, a named identity or
// the serial line is what the expected errors name.
TEST_F(DdhostServeKeys, RefusesKeysItCannotServeWith) {
  const std::string keys = Write("server.keys", "plant-a 0011\n");
  // Read permission for the group alone is already too much.
  const std::string open_keys = Write("open.keys", "plant-a 0011\n", 0640);
  const struct {
    std::string arguments;
    std::string error;
  } kCases[] = {
      {"serve --listen 0.0.0.0 --port 0", "ddhost: listening on 0.0.0.0, beyond loopback, needs --psk-file FILE"},
      {"serve --port 0 --psk-file " + open_keys, "ddhost: key file " + open_keys + " has mode 0640"},
      {"serve --port 0 --psk-file " + keys + " --psk-identity plant-a",
       "ddhost: serve takes every identity of the key file"},
      {"serve --serial /dev/null --psk-file " + keys, "ddhost: --psk-file is for HART-IP, not for a serial line"},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.arguments);
    // Nothing stops the server here, so the command has to end by itself; empty output below shows
    // it never announced that it was serving.
    const auto run = Ddhost(test.arguments);
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_EQ(run.err.rfind(test.error, 0), 0u) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST(DdhostServe, RefusesWhatItCannotServe) {
  const struct {
    const char* arguments;
    int exit_code;
  } kCases[] = {
      {"serve --device-set no_such_variable=1", 2},
      {"serve --device-set write_protect=abc", 2},
      {"serve --device-set tag=X", 2},  // a variable the transmitter keeps no setting of
      {"serve --listen nowhere", 2},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.arguments);
    const auto run = Ddhost(test.arguments);
    EXPECT_EQ(run.exit_code, test.exit_code) << run.err;
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    // Only the prefix is fixed; the wording after it may change without breaking this test.
    EXPECT_EQ(run.err.rfind("ddhost: ", 0), 0u) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// ddhost serve --serial on one end, ddhost --device serial:OTHER on the
// other: an upload that shows the value --device-set gave, and a method
// that writes to the device.
TEST(DdhostServe, ServesTheTransmitterOnASerialLine) {
  // Declared before the server, so it is destroyed after it and the line outlives the process
  // using it.
  NullModem modem;
  Program serve(DDHOST_FILE, {"serve", "--serial", modem.Path(0), "--device-set", "full_value=80"});
  ASSERT_TRUE(serve.WaitForOutput(kServing, seconds(30))) << serve.Out() << serve.Err();
  EXPECT_NE(serve.Out().find("on serial:" + modem.Path(0) + " at 1200 baud, 8 data bits, odd parity, 1 stop bit"),
            std::string::npos)
      << serve.Out();
  // Both ends are pseudo-terminals, so the server and the client give this same warning, each with
  // its own path in front.
  const std::string raw = " is a pseudo-terminal, which keeps no parity: using it raw (8 data bits, no parity)\n";
  EXPECT_EQ(serve.Err(), "ddhost: warning: serial:" + modem.Path(0) + raw);

  const std::string device = "serial:" + modem.Path(1);
  const auto upload = Ddhost("--device " + device + " upload");
  EXPECT_EQ(upload.exit_code, 0) << upload.err;
  // The whole of standard error in order: the device as named, the warning on opening the line,
  // then the identity the device answered with.
  EXPECT_EQ(upload.err, "ddhost: device " + device + "\nddhost: warning: " + device + raw + "ddhost: device " + device +
                            ": tag LT-101, device id 0A3F17\n");
  // The 80 given to the server as full_value comes back as 80.00, so the setting crossed the line
  // and took the variable's display format.
  EXPECT_TRUE(tools_test::ShowsInOrder(upload.out, {"  tag                              LT-101",
                                                    "  full_value                       80.00\n",
                                                    "34 variables read from " + device + " (tag LT-101, device id "
                                                    "0A3F17) in 25 commands"}));

  const auto run = Ddhost("--device " + device + " run switch_simulation --answer 1 </dev/null");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Answer 1 is sent as ON. Status 0x50 is 0x40, configuration changed, plus 0x10, simulation
  // active: the method's write changed the device.
  EXPECT_TRUE(tools_test::ShowsInOrder(
      run.out, {"-> command 145 write_unit_parameter: variable_array_index = 150, nul_unit = Integer 250, switch_sim = ON",
                "<- response code 0 \"No specific error\", device status 0x50\n"}));

  EXPECT_EQ(serve.Stop(SIGINT, seconds(10)), 0);
  EXPECT_NE(serve.Out().find("stopped after "), std::string::npos) << serve.Out();
}

// Exit 1 is for a line that cannot be opened or is no terminal, exit 2 for arguments wrong in
// themselves: options without a path, or a serial line together with a port.
TEST(DdhostServe, RefusesASerialLineItCannotServe) {
  const struct {
    const char* arguments;
    int exit_code;
  } kCases[] = {
      {"serve --serial /nonexistent/tty", 1},
      {"serve --serial /dev/null", 1},  // no terminal
      {"serve --serial '?rts'", 2},
      {"serve --serial /dev/null --port 1", 2},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.arguments);
    const auto run = Ddhost(test.arguments);
    EXPECT_EQ(run.exit_code, test.exit_code) << run.err;
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
