// The byte-order fields and the file class shared by the modules' support code and the
// platform: fields land at the bytes each order names, files are created, replaced, read
// exactly or in part and written in pieces, and the transfer loop repeats what a signal
// interrupted or a short call left.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "file_bytes.hpp"
#include "kpl/files/byte_order.hpp"
#include "kpl/files/file.hpp"

namespace {

using kpl::files::File;

// 0x0102030405060708 has 08 as its lowest byte, so little-endian puts 08 first and big-endian puts
// 01 first.
TEST(ByteOrder, FieldsLandInEachOrderAndReadBack) {
  std::array<uint8_t, 8> b{};
  kpl::bytes::PutLe64(b.data(), 0x0102030405060708ull);
  EXPECT_EQ(b, (std::array<uint8_t, 8>{8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(kpl::bytes::Le64(b.data()), 0x0102030405060708ull);
  // Le32 at offset 4 reads the bytes 4, 3, 2, 1 from lowest to highest, giving 0x01020304.
  EXPECT_EQ(kpl::bytes::Le32(b.data() + 4), 0x01020304u);
  EXPECT_EQ(kpl::bytes::Le16(b.data() + 6), 0x0102u);

  kpl::bytes::PutBe64(b.data(), 0x0102030405060708ull);
  EXPECT_EQ(b, (std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(kpl::bytes::Be64(b.data()), 0x0102030405060708ull);
  EXPECT_EQ(kpl::bytes::Be32(b.data() + 4), 0x05060708u);
  EXPECT_EQ(kpl::bytes::Be16(b.data() + 6), 0x0708u);

  // A put stores only the bits its field holds and leaves the next byte alone.
  b.fill(0xEE);
  // 0x12345 needs 17 bits; the 16-bit put keeps 0x2345, stored as 45 23, and drops the 1.
  kpl::bytes::PutLe16(b.data(), 0x12345u);
  kpl::bytes::PutBe32(b.data() + 2, 0xA1B2C3D4u);
  EXPECT_EQ(b, (std::array<uint8_t, 8>{0x45, 0x23, 0xA1, 0xB2, 0xC3, 0xD4, 0xEE, 0xEE}));
  kpl::bytes::PutLe32(b.data(), 0xA1B2C3D4u);
  EXPECT_EQ(kpl::bytes::Le32(b.data()), 0xA1B2C3D4u);
  EXPECT_EQ(b[0], 0xD4);

  // The first character lands in the lowest byte: 'R' is 0x52, the lowest byte of the answer.
  EXPECT_EQ(kpl::bytes::FourCC("RIFF"), 0x46464952u);
  const uint8_t tag[] = {'F', 'O', 'R', 'M'};
  EXPECT_TRUE(kpl::bytes::IsFourCC(tag, "FORM"));
  EXPECT_FALSE(kpl::bytes::IsFourCC(tag, "FORN"));
}

TEST(TransferAll, RepeatsInterruptedAndShortCallsUntilDoneEndOrFailure) {
  // Each scripted answer is one call's result; -2 stands for an interrupted call.
  auto run = [](size_t bytes, std::vector<ssize_t> answers, std::vector<size_t>* asked) {
    // Script answers are used in order; once they run out, each call answers 0, the end of the
    // file.
    size_t next = 0;
    return kpl::files::TransferAll(bytes, [&](size_t done) -> ssize_t {
      asked->push_back(done);
      const ssize_t a = next < answers.size() ? answers[next++] : 0;
      if (a == -2) {
        errno = EINTR;
        return -1;
      }
      if (a == -1) errno = EIO;
      return a;
    });
  };
  std::vector<size_t> asked;
  // For 10 bytes: 3 done, the interrupted call retried at 3, 4 more reach 7, 3 more reach 10 and
  // the loop stops, so 99 is never asked for.
  auto t = run(10, {3, -2, 4, 3, 99}, &asked);
  EXPECT_EQ(t.done, 10u);
  EXPECT_FALSE(t.failed);
  EXPECT_EQ(asked, (std::vector<size_t>{0, 3, 3, 7}))
      << "each call continues where the last stopped";

  asked.clear();
  t = run(10, {6, 0}, &asked);
  EXPECT_EQ(t.done, 6u);
  EXPECT_FALSE(t.failed) << "the end of a file is no failure";

  asked.clear();
  // The -1 sets EIO, not EINTR, so the loop stops with the 2 bytes already done.
  t = run(10, {2, -1, 5}, &asked);
  EXPECT_EQ(t.done, 2u);
  EXPECT_TRUE(t.failed);
  EXPECT_EQ(asked.size(), 2u) << "a failure stops the loop";
}

class FileTest : public ::testing::Test {
 protected:
  // The process id keeps test processes run side by side from sharing one path; TearDown removes
  // it after each test.
  std::string path_ =
      (std::filesystem::temp_directory_path() / ("file-helpers-" + std::to_string(::getpid())))
          .string();
  void TearDown() override { std::filesystem::remove(path_); }
};

TEST_F(FileTest, CreateReplacesAndPiecesAreWrittenInOrder) {
  // The 100 bytes already there show that Create truncates rather than keeping the old contents.
  file_bytes::WriteBytes(path_, file_bytes::Bytes(100, 0x55));
  File file = File::Create(path_.c_str());
  ASSERT_TRUE(file);
  EXPECT_EQ(file.size(), 0u) << "an existing file is replaced";
  const std::vector<uint8_t> a = {1, 2, 3}, empty, b = {4, 5};
  const std::span<const uint8_t> pieces[] = {a, empty, b};
  // The pieces go one after another from offset 2, the empty one adding nothing, so 1 to 5 fill
  // offsets 2 to 6 and "xy" at 7 makes the size 9; offsets 0 and 1, never written, read as zero.
  ASSERT_TRUE(file.writeAt(2, pieces));
  ASSERT_TRUE(file.writeAt(7, "xy", 2));
  EXPECT_EQ(file.size(), 9u);
  std::array<uint8_t, 9> back{};
  ASSERT_TRUE(file.readAt(0, back.data(), back.size())) << "created files are readable";
  EXPECT_EQ(back, (std::array<uint8_t, 9>{0, 0, 1, 2, 3, 4, 5, 'x', 'y'}));
  EXPECT_TRUE(file.close());
  EXPECT_FALSE(file);
  EXPECT_FALSE(file.close()) << "nothing left to close";
  EXPECT_EQ(file_bytes::ReadBytes(path_).size(), 9u);
}

TEST_F(FileTest, ReadsAreExactOrUpToTheEnd) {
  file_bytes::WriteBytes(path_, {10, 11, 12, 13, 14});
  const File file = File::OpenForReading(path_.c_str());
  ASSERT_TRUE(file);
  std::array<uint8_t, 4> out{};
  EXPECT_TRUE(file.readAt(1, out.data(), 4));
  EXPECT_EQ(out, (std::array<uint8_t, 4>{11, 12, 13, 14}));
  // From offset 2 only 3 bytes remain, so an exact read of 4 fails, while readUpTo below answers
  // the count it got.
  EXPECT_FALSE(file.readAt(2, out.data(), 4)) << "the file holds only 3 bytes from there";
  out.fill(0);
  EXPECT_EQ(file.readUpTo(3, out.data(), 4), 2u);
  EXPECT_EQ(out, (std::array<uint8_t, 4>{13, 14, 0, 0}));
  EXPECT_EQ(file.readUpTo(uint64_t(1) << 63, out.data(), 4), 0u) << "beyond any offset";
}

TEST_F(FileTest, OpeningAnswersWhatItCanOpen) {
  EXPECT_FALSE(File::OpenForReading(nullptr));
  EXPECT_FALSE(File::Create(nullptr));
  EXPECT_FALSE(File::OpenForReading(path_.c_str())) << "no such file";
  const std::string folder = std::filesystem::temp_directory_path().string();
  // Without a kind, a folder opens for reading; kRegularOnly refuses it.
  const File any = File::OpenForReading(folder.c_str());
  EXPECT_TRUE(any);
  EXPECT_FALSE(any.size()) << "only a regular file has a size";
  EXPECT_FALSE(File::OpenForReading(folder.c_str(), File::Kind::kRegularOnly));
}

TEST_F(FileTest, ReleasedDescriptorsStayOpenUntilAdoptedAgain) {
  file_bytes::WriteBytes(path_, {7});
  File file = File::OpenForReading(path_.c_str());
  // release hands back the descriptor and leaves the File empty without closing it; Adopt makes a
  // File its owner again.
  const int descriptor = file.release();
  EXPECT_FALSE(file);
  struct stat status {};
  ASSERT_EQ(::fstat(descriptor, &status), 0) << "releasing does not close";
  {
    File adopted = File::Adopt(descriptor);
    // Moving hands the descriptor to moved; when the block ends the descriptor is closed, which
    // the fstat below confirms.
    File moved = std::move(adopted);
    uint8_t b = 0;
    EXPECT_TRUE(moved.readAt(0, &b, 1));
    EXPECT_EQ(b, 7);
  }
  EXPECT_NE(::fstat(descriptor, &status), 0) << "the owner closed it as it went";
}

}  // namespace
