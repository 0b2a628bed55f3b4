// For the tests: media files made with the ffmpeg tool at test time, into a private folder.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "testing/TestSupport.h"

namespace vxtest {

// The files one test binary needs, made once; the folder goes when the object does.
class MediaTestFiles {
  public:
    // False (the test then skips outside CI, fails under CI) when the ffmpeg tool is missing.
    bool Available() const { return FAvailable; }
    // 6 s of 640x480 at 25 fps (H.264, a key picture every second) with 44.1 kHz stereo AAC, in MP4.
    std::string AudioVideo() {
        return Make("av.mp4", {"-f",       "lavfi",   "-i",      "testsrc2=size=640x480:rate=25",
                               "-f",       "lavfi",   "-i",      "sine=frequency=440:sample_rate=44100",
                               "-t",       "6",       "-ac",     "2",
                               "-c:v",     "libx264", "-preset", "ultrafast",
                               "-g",       "25",      "-c:a",    "aac",
                               "-shortest"});
    }
    // 6 s of pictures only (MPEG-4 Part 2 in Matroska).
    std::string VideoOnly() {
        return Make("video.mkv",
                    {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t", "6", "-c:v", "mpeg4", "-g", "25"});
    }
    // 6 s of 44.1 kHz stereo sound only (WAV).
    std::string AudioOnly() {
        return Make("audio.wav", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "6", "-ac", "2"});
    }
    // 1:02:05 of tiny pictures, one every 5 s.
    std::string Long() {
        return Make("long.mkv", {"-f", "lavfi", "-i", "color=size=16x16:rate=1/5", "-t", "3725", "-c:v", "mpeg4"});
    }
    // A text file named as a video.
    std::string TextAsMp4() {
        const std::string path = FDir.File("text.mp4");
        std::ofstream(path) << "This is not a video, only some text that looks nothing like one.\n";
        return path;
    }
    // The first lFraction of another file.
    std::string Truncated(const std::string& lFrom, const std::string& lName, double lFraction) {
        const std::string bytes = ReadFileBytes(lFrom);
        const std::string path = FDir.File(lName);
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() * lFraction));
        return path;
    }
    const TempDir& Dir() const { return FDir; }

  private:
    std::string Make(const std::string& lName, std::vector<std::string> lArgs) {
        const std::string path = FDir.File(lName);
        if (!FAvailable || std::ifstream(path).good()) return path;
        std::vector<std::string> argv = {FFmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
        argv.insert(argv.end(), lArgs.begin(), lArgs.end());
        argv.push_back(path);
        EXPECT_EQ(RunCommand(argv), 0) << lName;
        return path;
    }
    TempDir FDir;
    std::string FFmpeg = FindProgram("ffmpeg");
    bool FAvailable = !FFmpeg.empty();
};

} // namespace vxtest
