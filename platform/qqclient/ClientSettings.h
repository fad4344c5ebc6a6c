// The client's own settings, read from "client.ini" in the program folder.
//
// The file is plain "key = value" lines; '#' or ';' starts a comment line;
// "[section]" lines are allowed and ignored; unknown keys are ignored; a
// value that does not read as a number in its range keeps its default. A
// missing file means every default. Keys:
//
//   url                 = ws://127.0.0.1:3001/   server address (ws:// or wss://)
//   access_token        =                        token; when set it is used
//                                                instead of the login password
//   connect_timeout_ms  = 10000   connect and first answer
//   request_timeout_ms  = 15000   every action
//   send_interval_ms    = 1000    minimum gap between two outgoing messages
//   refresh_period_s    = 600     list refresh while online (0 = never)
//   reconnect_min_ms    = 5000    first reconnect back-off, doubled per failure;
//                                 also the first retry of a list read at login
//   reconnect_max_ms    = 60000   back-off ceiling
//   heartbeat_factor    = 2.5     silence of factor x heartbeat interval = lost
//   max_frame_bytes     = 16777216 larger frames drop the connection
//
// The file is never written by the client. The token is never logged.
#pragma once

#include <string>

namespace kelvane::qqclient {

struct ClientSettings {
    std::string url = "ws://127.0.0.1:3001/";
    std::string accessToken;
    int connectTimeoutMs = 10000;
    int requestTimeoutMs = 15000;
    int sendIntervalMs = 1000;
    int refreshPeriodS = 600;
    int reconnectMinMs = 5000;
    int reconnectMaxMs = 60000;
    double heartbeatFactor = 2.5;
    long long maxFrameBytes = 16LL * 1024 * 1024;

    // Reads `path`; keys not in the file keep their current values. Returns
    // false when the file cannot be opened (the values stay as they were).
    bool Load(const std::string& path);
    // Reads settings text (the file's content).
    void Parse(const std::string& text);

    // Path of client.ini in the program folder.
    static std::string DefaultPath();
};

}  // namespace kelvane::qqclient
