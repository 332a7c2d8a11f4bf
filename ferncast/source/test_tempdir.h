// A fresh temporary folder for one test, removed with its contents afterwards.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "hstring.h"

class TestTempDir {
public:
    TestTempDir() {
        static std::atomic<int> serial{0};
        auto base = std::filesystem::temp_directory_path();
        for (;;) {
            m_path = base / ("ferncast_test_" + std::to_string(std::random_device{}()) + "_" +
                             std::to_string(serial++));
            if (std::filesystem::create_directory(m_path)) break;
        }
    }
    ~TestTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& path() const { return m_path; }
    // The folder (or a file in it) as an HString, with the platform's separators.
    HString Str(const std::string& name = "") const {
        return HString((name.empty() ? m_path : m_path / name).u16string());
    }
    static std::string ReadAll(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path m_path;
};
