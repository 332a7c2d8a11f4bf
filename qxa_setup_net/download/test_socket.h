// Plain blocking TCP sockets for the tests' local web server (IPv4 loopback only).
#pragma once

#include <cstdint>
#include <string>

namespace testsock {

using Socket = intptr_t;
constexpr Socket kInvalid = -1;

// Listens on 127.0.0.1 at a free port; the port is returned through port.
Socket Listen(int& port);
Socket Accept(Socket listener);  // kInvalid once the listener is closed
// Connects to 127.0.0.1:port (used to wake a blocked Accept).
Socket Connect(int port);
// Up to capacity bytes; 0 at the end, below 0 on error.
int Recv(Socket s, char* buffer, int capacity);
bool SendAll(Socket s, const std::string& bytes);
void Close(Socket s);
// A port on 127.0.0.1 where nothing listens (bound once, then released).
int UnusedPort();

}  // namespace testsock
