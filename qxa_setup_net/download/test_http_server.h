// A tiny web server on 127.0.0.1 for the download tests: one thread, one request per
// connection, answers from a table of paths fixed before the first request.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hstring.h"
#include "test_socket.h"

// The constructor listens on a free loopback port and starts the serving thread. The destructor
// sets mb_stop under the mutex, connects once to wake the blocked Accept, joins the thread and
// closes the listener. When Listen fails, no thread is started, Running() is false and the
// destructor returns at once.
class TestHttpServer {
public:
    struct Response {
        Response() = default;
        Response(int s, std::string b, std::string headers = "", bool length = true)
            : status(s), body(std::move(b)), extra_headers(std::move(headers)), content_length(length) {}
        int status = 200;
        std::string body;
        std::string extra_headers;   // whole lines, each ending in "\r\n"
        bool content_length = true;  // false: no length, the end of the body closes the connection
    };

    TestHttpServer() {
        m_listener = testsock::Listen(mi_port);
        if (m_listener != testsock::kInvalid) m_thread = std::thread([this] { Serve(); });
    }
    ~TestHttpServer() {
        if (m_listener == testsock::kInvalid) return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            mb_stop = true;
        }
        // The flag is set before this connection, so Serve sees mb_stop right after Accept
        // returns, closes the connection unanswered and returns, instead of waiting in Accept
        // again.
        testsock::Close(testsock::Connect(mi_port));  // wakes the blocked accept
        m_thread.join();
        testsock::Close(m_listener);
    }
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    bool Running() const { return m_listener != testsock::kInvalid; }
    int Port() const { return mi_port; }
    HString Url(const std::string& path) const {
        return HString::FromUtf8("http://127.0.0.1:" + std::to_string(mi_port) + path);
    }
    // A second Route for the same path replaces the first. Keys must match the request target
    // exactly, query string included.
    void Route(const std::string& path, Response response) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_routes[path] = std::move(response);
    }
    // The paths asked for so far, in order.
    std::vector<std::string> Requests() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

private:
    void Serve() {
        for (;;) {
            const testsock::Socket client = testsock::Accept(m_listener);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (mb_stop) {
                    testsock::Close(client);
                    return;
                }
            }
            // An invalid socket, for example after the listener is closed, ends the loop as well.
            if (client == testsock::kInvalid) return;
            Answer(client);
            testsock::Close(client);
        }
    }

    void Answer(testsock::Socket client) {
        std::string head;
        char buffer[4096];
        // Reads until the blank line that ends the headers, or until 64 KiB have arrived; a
        // request body is never read. When the client closes or fails first, no answer is sent.
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            const int n = testsock::Recv(client, buffer, sizeof buffer);
            if (n <= 0) return;
            head.append(buffer, static_cast<size_t>(n));
        }
        // The path is the text between the first two spaces: "GET /a.exe HTTP/1.1" gives "/a.exe".
        const size_t first = head.find(' ');
        const size_t second = head.find(' ', first + 1);
        if (first == std::string::npos || second == std::string::npos) return;
        const std::string path = head.substr(first + 1, second - first - 1);

        Response response{404, "not found"};
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(path);
            auto it = m_routes.find(path);
            // The response is copied while the lock is held, so Route may be called from the test
            // thread during a request.
            if (it != m_routes.end()) response = it->second;
        }
        std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
        out += "Content-Type: application/octet-stream\r\nConnection: close\r\n" + response.extra_headers;
        // Without Content-Length, the client finds the end of the body only when Serve closes the
        // connection after this send.
        if (response.content_length) out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
        out += "\r\n" + response.body;
        testsock::SendAll(client, out);
    }

    static const char* Reason(int status) {
        switch (status) {
            case 200: return "OK";
            case 302: return "Found";
            case 404: return "Not Found";
            // Other codes get "Status" as their reason phrase; clients act on the number only.
            default: return "Status";
        }
    }

    // Set by Listen in the constructor; it stays 0 when listening fails.
    int mi_port = 0;
    testsock::Socket m_listener = testsock::kInvalid;
    std::thread m_thread;
    mutable std::mutex m_mutex;  // guards everything below
    bool mb_stop = false;
    std::map<std::string, Response> m_routes;
    std::vector<std::string> m_requests;
};
