/*
 * Tests the generated record types and the call proxy. Each sample record must encode and decode
 * back to itself in the simple archive form and in the keyed full form, and must be reachable
 * through TLFindRecordCodec. Other tests fix the byte layout of empty and derived records, show
 * that decoding skips trailing fields it does not know, and check the text forms and declared
 * defaults. FakeTransport implements TLCallTransport so the TLCallProxy tests can see the call
 * name, target, timeout and request bytes the proxy sends, and can return chosen answer bytes,
 * buffer bytes and result codes.
 */
#include "tidelink_gen/tlrecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tidelink_gen/tlproxy.h"
#include "tidelink_gen/tlrecord_samples.h"

namespace {

// Encodes with the record's own Encode and copies the first `length` bytes of the TLBuffer into a
// vector. A nonzero Encode result is reported as a test failure, but whatever bytes exist are
// still returned.
template <typename T>
std::vector<uint8_t> EncodeOf(const T& record) {
  TLBuffer buffer;
  uint64_t length = 0;
  EXPECT_EQ(record.Encode(buffer, length), 0);
  return {buffer.get(), buffer.get() + length};
}

// Seeds 0, 1 and 2 give three differently filled samples of every record type. Each one is checked
// through a simple encode/decode, a keyed EncodeFull/Decode, and the codec registry.
TEST(TLRecords, EveryRecordRoundTripsInBothArchiveForms) {
  for (int seed : {0, 1, 2}) {
    TLForEachSampleRecord(seed, [&](const auto& record) {
      using T = std::decay_t<decltype(record)>;
      SCOPED_TRACE(std::string(T::kTypeName) + " seed " + std::to_string(seed));
      const auto simple = EncodeOf(record);
      T back;
      ASSERT_EQ(back.Decode(simple.data(), simple.size()), 0);
      EXPECT_EQ(back, record);
      // Without this check, a sample left at its defaults would pass the round trip while proving
      // nothing about the fields.
      EXPECT_FALSE(back == T{}) << "the sample fills the fields";

      TLBuffer full;
      uint64_t length = 0;
      // The full form is bound to the key passed in. Decoding with the same key must give the
      // record back, and decoding with any other key must fail with a nonzero result.
      ASSERT_EQ(record.EncodeFull(full, length, "caller key"), 0);
      T from_full;
      ASSERT_EQ(from_full.Decode(full.get(), length, "caller key"), 0);
      EXPECT_EQ(from_full, record);
      EXPECT_NE(from_full.Decode(full.get(), length, "other key"), 0);

      const TLRecordCodec* codec = TLFindRecordCodec(T::kTypeName);
      ASSERT_NE(codec, nullptr);
      EXPECT_EQ(codec->round_trip(simple.data(), simple.size()), 0);
    });
  }
  EXPECT_EQ(TLFindRecordCodec("NoSuchRecord"), nullptr);
}

// An empty record still writes every element. The size is 5 + 9 + 9 + 5 + 40 = 68 bytes. The
// record head takes offsets 5..13, and its 8-byte length at offset 6 counts only the body (9 + 5 +
// 40 = 54), not the head. The int64 element starts at 14, the int32 at 23, and the wide strings
// start at 28, 33, …, 63. Each element opens with its tag byte.
TEST(TLRecords, EmptyStatusNodeStillHoldsEveryElement) {
  const auto bytes = EncodeOf(QXPNetInsNode{});
  // head 5, record head 9, i64 9, i32 5, eight empty wide strings of 5 bytes each.
  ASSERT_EQ(bytes.size(), 5u + 9u + 9u + 5u + 8u * 5u);
  EXPECT_EQ(TLGetU64(bytes.data() + 6), 9u + 5u + 40u);
  EXPECT_EQ(bytes[14], kTLTagInt64);
  EXPECT_EQ(bytes[23], kTLTagInt32);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(bytes[28 + 5 * i], kTLTagWide) << i;
  QXPNetInsNode back;
  // i_step is preset to a nonzero value so the test proves that Decode overwrites it from the
  // bytes, even when the encoded value is the default.
  back.i_step = 9;
  EXPECT_EQ(back.Decode(bytes.data(), bytes.size()), 0);
  EXPECT_EQ(back, QXPNetInsNode{});
}

// The outer record's tag is at offset 5, and the nested base record's tag follows directly after
// the outer 9-byte head, at offset 14. Reading by hand (open the archive, enter the outer record,
// read the base, then read the bytes element) shows that derived fields come after the complete
// base record.
TEST(TLRecords, DerivedRecordsWriteTheirBaseFirst) {
  KestoCGetFileAns ans;
  ans.iStatus = -3;
  ans.vecData = {1, 2, 3};
  const auto bytes = EncodeOf(ans);
  EXPECT_EQ(bytes[5], kTLTagRecord);
  EXPECT_EQ(bytes[14], kTLTagRecord) << "the base record is the first element";
  KestoAnsBase base;
  TLArchiveReader r;
  ASSERT_EQ(r.Open(bytes.data(), bytes.size()), 0);
  ASSERT_EQ(r.BeginRecord(), 0);
  ASSERT_EQ(base.Read(r), 0);
  EXPECT_EQ(base.iStatus, -3);
  std::vector<uint8_t> data;
  EXPECT_EQ(r.ReadBytes(data), 0);
  EXPECT_EQ(data, ans.vecData);
}

// The encoding must end with exactly these ten bytes. An empty repeater list is still written as a
// list head whose trailing eight bytes give a count of zero; it is not left out.
TEST(TLRecords, EmptyRepeaterListCarriesCountZero) {
  KestoRListAns ans;
  ans.iStatus = 1;
  const auto bytes = EncodeOf(ans);
  const uint8_t list_head[] = {50, 30, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_GE(bytes.size(), sizeof list_head);
  EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - sizeof list_head, list_head, sizeof list_head), 0);
}

// Builds the answer by hand with extra elements inside each address, inside each list entry and at
// the end of the answer. Decode must still fill the known fields and ignore the rest. Each
// position returned by BeginRecord goes to its matching EndRecord, innermost first.
TEST(TLRecords, AnswerFromANewerServerIsReadAndExtrasSkipped) {
  // KestoRepeaterInfo as a newer server might write it: two extra trailing fields in the
  // address and in the entry itself, inside a list of two.
  TLArchiveWriter w(TLArchiveWriter::kSimpleHandOver);
  w.Begin();
  const int64_t at = w.BeginRecord();
  KestoAnsBase base;
  base.iStatus = 0;
  base.iWaitSeconds = 5;
  base.Write(w);
  KestoFileInfo info;
  info.lFileSize = 123456;
  info.Write(w);
  w.WriteRecordListHead(2);
  for (int i = 0; i < 2; ++i) {
    const int64_t entry = w.BeginRecord();
    const int64_t addr = w.BeginRecord();
    w.WriteWide(u"10.0.0." + HString(int64_t(i + 1)).str());
    w.WriteInt32(49188 + i);
    w.WriteWide(u"id");
    w.WriteNarrow("future field");
    w.EndRecord(addr);
    // The two int64 values are read back as iMaxIndex and iTotalBlock, so entry 1 carries 101 and
    // 201.
    w.WriteInt64(100 + i);
    w.WriteInt64(200 + i);
    w.WriteBool(true);
    w.WriteInt32(99);
    w.EndRecord(entry);
  }
  w.WriteWide(u"future answer field");
  w.EndRecord(at);
  ASSERT_EQ(w.Finish(), 0);
  KestoRListAns ans;
  ASSERT_EQ(ans.Decode(w.Data(), w.Length()), 0);
  EXPECT_EQ(ans.iWaitSeconds, 5);
  EXPECT_EQ(ans.fileInfo.lFileSize, 123456);
  ASSERT_EQ(ans.repeaters.size(), 2u);
  EXPECT_EQ(ans.repeaters[1].addr.strIP, HString(u"10.0.0.2"));
  EXPECT_EQ(ans.repeaters[1].addr.iPort, 49189);
  EXPECT_EQ(ans.repeaters[1].iTotalBlock, 201);
  // The argument to ToText is printed as the repeater number in the text.
  EXPECT_EQ(ans.repeaters[1].ToText(2),
            HString(u"repeater 2, 10.0.0.2, port 49189, iMaxIndex 101, iTotalBlock 201"));
}

// Text forms list each field as "name = value" in declaration order, joined by ", ".
TEST(TLRecords, TextForms) {
  QXPNetInsNode node;
  node.i_time = 1700000000;
  node.i_step = 2;
  node.str_install_guid = u"G";
  node.str_package_name = u"P";
  node.str_cust_time = u"T";
  node.str_cust_guid = u"C";
  node.str_main_ip = u"10.1.1.1";
  node.str_main_mac = u"M";
  node.str_host_name = u"H";
  node.str_domain_name = u"D";
  EXPECT_EQ(node.ToText(),
            HString(u"i_time = 1700000000, i_step = 2, str_install_guid = G, str_package_name = P, "
                    u"str_cust_time = T, str_cust_guid = C, str_main_ip = 10.1.1.1, str_main_mac = M, "
                    u"str_host_name = H, str_domain_name = D"));
  KestoClientNetInfo net;
  net.strIP = u"10.1.1.5";
  net.strNet = u"10.1.1.0/24";
  net.strMask = u"255.255.255.0";
  net.strMac = u"00-11";
  net.strAgentID = u"A";
  EXPECT_EQ(net.ToText(), HString(u"strIP = 10.1.1.5, strNet = 10.1.1.0/24, strMask = 255.255.255.0, "
                                  u"strMac = 00-11, strAgentID = A"));
}

// Default construction and Reset both give the declared defaults: iNumber 180, iHeartbeatSeconds
// 60, an empty session id and cHello 1.
TEST(TLRecords, ResetRestoresDeclaredDefaults) {
  TLDownloadTask task;
  EXPECT_EQ(task.iNumber, 180);
  TLSessionParams params;
  params.iHeartbeatSeconds = 15;
  params.strSessionId = "s";
  params.Reset();
  EXPECT_EQ(params.iHeartbeatSeconds, 60);
  EXPECT_TRUE(params.strSessionId.empty());
  EXPECT_EQ(TLHelloRecord{}.cHello, 1);
}

// ------------------------------------------------------------------ proxies

class FakeTransport : public TLCallTransport {
 public:
  // Saves what the proxy put into the call and copies the request bytes. It gives the call owned
  // copies of answer and buffer only when these are non-empty, then returns `result`, so a test
  // can make the call fail.
  int Call(TLCallObject& call, const HString& target) override {
    name = call.call_name;
    this->target = target;
    timeout = call.timeout_ms;
    data_cipher = call.request_data.cipher;
    request.assign(call.request_data.Data(), call.request_data.Data() + call.request_data.Length());
    if (!answer.empty()) call.answer_data.SetOwned(TLCopyBytes(answer.data(), answer.size()), answer.size());
    if (!buffer.empty()) call.answer_buffer.SetOwned(TLCopyBytes(buffer.data(), buffer.size()), buffer.size());
    return result;
  }
  HString name, target;
  int32_t timeout = 0, data_cipher = 0;
  std::vector<uint8_t> request, answer, buffer;
  int result = 0;
};

// The call name is built as interface.method.request type.answer type. Default getFile options
// give a 20000 ms timeout and a request cipher of -1. The request bytes the transport received
// must decode to the original request, and the answer must decode from the served bytes.
TEST(TLCallProxy, MarshalsTheRequestAndReadsTheAnswer) {
  FakeTransport transport;
  KestoCGetFileAns served;
  TLFillSample(served, 4);
  transport.answer = EncodeOf(served);
  TLCallProxy proxy(&transport);
  KestoFileReq req;
  TLFillSample(req, 3);
  KestoCGetFileAns ans;
  ASSERT_EQ(proxy.getFile(req, ans, HString(u"peer"), TLCallProxy::getFile_Options()), 0);
  EXPECT_EQ(transport.name, HString(u"KestoRepeater.getFile.KestoFileReq.KestoCGetFileAns"));
  EXPECT_EQ(transport.target, HString(u"peer"));
  EXPECT_EQ(transport.timeout, 20000);
  EXPECT_EQ(transport.data_cipher, -1);
  KestoFileReq sent;
  ASSERT_EQ(sent.Decode(transport.request.data(), transport.request.size()), 0);
  EXPECT_EQ(sent, req);
  EXPECT_EQ(ans, served);
}

// A method without an answer type has a name with three parts. Timeouts differ by method. The
// second call's result is not checked because the transport returns no answer bytes.
TEST(TLCallProxy, CallNamesAndTimeouts) {
  FakeTransport transport;
  TLCallProxy proxy(&transport);
  QXPNetInsNode node;
  ASSERT_EQ(proxy.report_qxa_install_status(node, HString(), TLCallProxy::report_qxa_install_status_Options()), 0);
  EXPECT_EQ(transport.name, HString(u"QXPVantServerNetInst.report_qxa_install_status.QXPNetInsNode"));
  EXPECT_EQ(transport.timeout, 1800000);
  KestoRListReq req;
  KestoRListAns ans;
  proxy.cgetRepeaterList(req, ans, HString(), TLCallProxy::cgetRepeaterList_Options());
  EXPECT_EQ(transport.name, HString(u"KestoServer.cgetRepeaterList.KestoRListReq.KestoRListAns"));
  EXPECT_EQ(transport.timeout, 300000);
}

// A proxy without a transport returns -5, and a transport result of -17 is passed through
// unchanged. In both cases the answer, which was filled beforehand, comes back equal to a default
// record.
TEST(TLCallProxy, FailedCallsLeaveTheAnswerReset) {
  KestoRListAns ans;
  TLFillSample(ans, 1);
  TLCallProxy none;
  EXPECT_EQ(none.cgetRepeaterList(KestoRListReq{}, ans, HString(), TLCallProxy::cgetRepeaterList_Options()), -5);
  EXPECT_EQ(ans, KestoRListAns{});

  FakeTransport transport;
  transport.result = -17;
  TLCallProxy proxy(&transport);
  TLFillSample(ans, 1);
  EXPECT_EQ(proxy.cgetRepeaterList(KestoRListReq{}, ans, HString(), TLCallProxy::cgetRepeaterList_Options()), -17);
  EXPECT_EQ(ans, KestoRListAns{});
  EXPECT_TRUE(ans.repeaters.empty());
}

// For a call with "@buffer" in its name, the answer buffer from the transport is handed to the
// caller's TLBuffer, and `length` gives its size.
TEST(TLCallProxy, DownloadHandsTheBufferToTheCaller) {
  FakeTransport transport;
  TLInnerFileDownLoadFileParam served;
  served.iResult = 0;
  served.iFileSize = 3;
  transport.answer = EncodeOf(served);
  transport.buffer = {7, 8, 9};
  TLCallProxy proxy(&transport);
  TLInnerFileDownLoadFileParam req, ans;
  req.iMode = 2;
  TLBuffer buffer;
  uint64_t length = 0;
  ASSERT_EQ(proxy.tl_download_file(req, ans, buffer, length, HString(), TLCallProxy::tl_download_file_Options()), 0);
  EXPECT_EQ(transport.name, HString(u"TLInnerFileDownloadInterFace.tl_download_file.TLInnerFileDownLoadFileParam."
                                    u"TLInnerFileDownLoadFileParam.@buffer"));
  EXPECT_EQ(ans.iFileSize, 3);
  ASSERT_EQ(length, 3u);
  EXPECT_EQ(std::vector<uint8_t>(buffer.get(), buffer.get() + 3), transport.buffer);
}

}  // namespace
