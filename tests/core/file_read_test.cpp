// Whole-file reads: what comes back for a file, a missing name, a folder, a pipe and a file past
// the limit; and the descriptor owner closes what it holds, once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "../support/TempDir.h"
#include "FileRead.h"
#include "TOwned.h"

namespace {

// F_GETFD only reads the descriptor's flags and fails on a closed number. Numbers are reused, so
// the answer tells about the tested descriptor only while nothing else has been opened since.
bool IsOpen(int Fd) {
  return fcntl(Fd, F_GETFD) != -1;
}

class FileReadTest : public testing::Test {
 protected:
  std::string Write(const std::string& Name, const std::string& Bytes) {
    const std::string Path = Dir.Path() + "/" + Name;
    qeltest::WriteFileBytes(Path, Bytes);
    return Path;
  }
  qeltest::TTempDir Dir;
};

TEST_F(FileReadTest, AFileComesWholeByteForByte) {
  // The zero byte would cut the data short if it were handled as a C string, and 0xff as a signed
  // char equals EOF.
  std::string Bytes(200000, 'x');
  Bytes[7] = '\0';
  Bytes.back() = '\xff';
  const TFileRead R = ReadWholeFile(Write("a.bin", Bytes));
  EXPECT_EQ(R.Status, TFileRead::Read);
  EXPECT_EQ(R.Data, Bytes);
  const TFileRead Empty = ReadWholeFile(Write("empty", ""));
  EXPECT_EQ(Empty.Status, TFileRead::Read);
  EXPECT_EQ(Empty.Data, "");
}

TEST_F(FileReadTest, WhatIsNoFileIsToldApart) {
  EXPECT_EQ(ReadWholeFile(Dir.Path() + "/none").Status, TFileRead::Missing);
  EXPECT_EQ(ReadWholeFile(Dir.Path()).Status, TFileRead::NotRegular);
  // A pipe with no writer is refused at once, not waited on.
  const std::string Fifo = Dir.Path() + "/fifo";
  // A blocking open of a pipe for reading waits for a writer, so a plain open would hang the test
  // here.
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  EXPECT_EQ(ReadWholeFile(Fifo).Status, TFileRead::NotRegular);
  // Root passes the permission check even on a file with mode 0.
  if (geteuid() != 0) {
    const std::string Locked = Write("locked", "secret");
    ASSERT_EQ(chmod(Locked.c_str(), 0), 0);
    const TFileRead R = ReadWholeFile(Locked);
    EXPECT_EQ(R.Status, TFileRead::CannotOpen);
    EXPECT_EQ(R.Err, EACCES);
  }
}

TEST_F(FileReadTest, TheLimitHoldsToTheByte) {
  const std::string Path = Write("ten", "0123456789");
  EXPECT_EQ(ReadWholeFile(Path, 10).Data, "0123456789");
  // One byte over the limit gives no data at all, not the first nine bytes.
  const TFileRead R = ReadWholeFile(Path, 9);
  EXPECT_EQ(R.Status, TFileRead::TooLarge);
  EXPECT_EQ(R.Data, "");
}

TEST(FdOwnerTest, ClosesOnceWhenItGoesOrIsReset) {
  int Fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(Fd, 0);
  {
    TFd Owner(Fd);
    TFd Moved(std::move(Owner));
    // The emptied owner has nothing to close, so the end of the block closes the descriptor
    // through Moved alone.
    EXPECT_FALSE(Owner);
    EXPECT_EQ(Moved.Get(), Fd);
    EXPECT_TRUE(IsOpen(Fd));
  }
  EXPECT_FALSE(IsOpen(Fd));

  Fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(Fd, 0);
  TFd Owner(Fd);
  const int Kept = Owner.Release();
  // After Release this has nothing to close, so Kept stays open until it is handed back below.
  Owner.Reset();
  EXPECT_TRUE(IsOpen(Kept));
  Owner.Reset(Kept);
  Owner.Reset();
  EXPECT_FALSE(IsOpen(Kept));
}

}  // namespace
