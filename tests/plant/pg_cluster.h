// A throwaway PostgreSQL cluster for tests: initdb in a temporary folder,
// the server listening only on a Unix socket in that folder, stopped and
// removed at the end. Run as root, the server runs as the postgres user.
//
//   PgCluster cluster;
//   if (!cluster.Available()) GTEST_SKIP() << cluster.Why();
//   auto store = services::OpenPlantStore(cluster.Address());
//   cluster.Stop(); ... cluster.Start();
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class PgCluster {
 public:
  PgCluster() {
    for (const auto& version : {"17", "16", "15", "14", "13"}) {
      const std::filesystem::path bin = std::filesystem::path("/usr/lib/postgresql") / version / "bin";
      if (std::filesystem::exists(bin / "initdb")) {
        bin_ = bin;
        break;
      }
    }
    if (bin_.empty()) {
      why_ = "PostgreSQL's server is not installed (.ci/install-deps installs it)";
      return;
    }
    char folder[] = "/tmp/ktx-pg-XXXXXX";
    if (!mkdtemp(folder)) {
      why_ = "no temporary folder";
      return;
    }
    folder_ = folder;
    std::filesystem::permissions(folder_, std::filesystem::perms::all);
    as_ = geteuid() == 0 ? "runuser -u postgres -- " : "";
    if (!Run(Bin("initdb") + " -A trust -U ktx -D " + Data() + " >" + folder_ + "/initdb.log 2>&1")) {
      why_ = "initdb failed (" + folder_ + "/initdb.log)";
      return;
    }
    std::ofstream(Data() + "/postgresql.auto.conf", std::ios::app)
        << "listen_addresses = ''\nunix_socket_directories = '" << folder_ << "'\nfsync = off\n";
    available_ = Start();
    if (!available_) why_ = "the server did not start (" + folder_ + "/server.log)";
  }
  ~PgCluster() {
    if (!folder_.empty()) {
      Stop();
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  bool Available() const { return available_; }
  const std::string& Why() const { return why_; }
  // A libpq address of the cluster's database.
  std::string Address() const { return "postgresql:///postgres?host=" + folder_ + "&user=ktx"; }

  bool Start() { return Run(Bin("pg_ctl") + " -D " + Data() + " -l " + folder_ + "/server.log -w start >/dev/null"); }
  bool Stop() { return Run(Bin("pg_ctl") + " -D " + Data() + " -m fast -w stop >/dev/null 2>&1"); }

 private:
  std::string Data() const { return folder_ + "/data"; }
  std::string Bin(const std::string& name) const { return as_ + (bin_ / name).string(); }
  static bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

  std::filesystem::path bin_;
  std::string folder_;
  std::string as_;
  std::string why_;
  bool available_ = false;
};
