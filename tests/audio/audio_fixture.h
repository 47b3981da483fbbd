// A private data root for the engine sound tests: files written into a
// temporary directory that stands as QZ_HOME, so "@" names find them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "audio/engine_sound.h"
#include "core/datafile.h"
#include "core/messages.h"

// Gives each test its own empty data root and a fresh audio state. SetUp points the environment at
// a new temporary directory before it resets the roots, then drops old messages and cached sound
// tables, so that nothing from an earlier test is found. Tests then add files by names relative to
// the root.
class SoundData : public ::testing::Test
{
  protected:
    std::string root;

    void SetUp() override
    {
        char pattern[] = "/tmp/trialto_sound_XXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
        root = mkdtemp(pattern);
        std::filesystem::create_directories(root + "/home");
        setenv("XDG_DATA_HOME", (root + "/home").c_str(), 1);
        setenv("QZ_HOME", root.c_str(), 1);
        reset_data_roots();
        clear_messages();
        free_engine_sound_tables();
    }
    void TearDown() override
    {
        free_engine_sound_tables();
        unsetenv("QZ_HOME");
        reset_data_roots();
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    void write(const std::string &name, const std::string &text)
    {
        std::filesystem::path p = root + "/" + name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    // Raw signed 16-bit little-endian samples.
    void write_samples(const std::string &name, const std::vector<int16_t> &samples)
    {
        std::string bytes;
        for (int16_t s : samples) {
            // Low byte first: -32768 is written as 00 80.
            bytes += (char)(s & 0xff);
            bytes += (char)((s >> 8) & 0xff);
        }
        write(name, bytes);
    }
    static std::string newest_message() { return message_line(0) ? message_line(0) : ""; }
};
