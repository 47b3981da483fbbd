// Small helpers for building picture files inside a test's own directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "formats/image.h"

// Returns an empty directory that exists. The process id in its name keeps test programs running
// at the same time apart; within one process, callers must pass different names or they clear each
// other's files.
inline std::filesystem::path fresh_directory(const std::string &name)
{
    auto dir = std::filesystem::temp_directory_path() / ("trialto_images_" + name + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline void write_file(const std::filesystem::path &path, const std::vector<uint8_t> &bytes)
{
    // Binary mode keeps a byte of value 10 from being turned into a line ending on platforms that
    // translate text. The stream closes on return, so the file can be read at once.
    std::ofstream out(path, std::ios::binary);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

inline void write_file(const std::filesystem::path &path, const std::string &text)
{
    write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

inline std::vector<uint8_t> bytes_of(const std::string &text)
{
    return {text.begin(), text.end()};
}

// Random texels: never reduced by the content test.
inline Image noise_image(int width, int height, int channels, unsigned seed = 1)
{
    Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.pixels.resize((size_t)width * height * channels);
    // A fixed seed makes std::mt19937 give the same texels on each run.
    std::mt19937 rng(seed);
    for (auto &p : image.pixels)
        p = (uint8_t)rng();
    return image;
}

// Fills level 0 with one value, alpha included when there are four channels.
inline Image flat_image(int width, int height, int channels, uint8_t value)
{
    Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.pixels.assign((size_t)width * height * channels, value);
    return image;
}

// An RGB PNG of the image's level 0, top row first.
inline std::vector<uint8_t> png_of(const Image &image)
{
    // Turns the rows over because encode_png_rgb expects the bottom row first. The image must have
    // three channels, as the row size assumes.
    std::vector<uint8_t> bottom_first(image.pixels.size());
    size_t row = (size_t)image.width * 3;
    for (int y = 0; y < image.height; y++)
        std::copy_n(&image.pixels[row * y], row, &bottom_first[row * (image.height - 1 - y)]);
    return encode_png_rgb(image.width, image.height, bottom_first.data());
}
