// The document event sink: dispatch at id 0 only, type information not offered, reference
// counting that frees the sink with its last reference (the sanitized run also catches a sink
// used after it was freed, or never freed).
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "EventObject.h"

namespace {

// A sink in a "document property", and a token owned by its handler that dies with the sink.
struct TSinkProbe {
  int Calls = 0;
  std::weak_ptr<int> Alive;

  TInterfacePtr<IDispatch> Make() {
    auto Token = std::make_shared<int>(0);
    Alive = Token;
    return TInterfacePtr<IDispatch>(TEventObject::CreateWithHandler([this, Token] { ++Calls; }));
  }
  bool Freed() const { return Alive.expired(); }
};

TEST(EventObject, IdZeroCallsTheHandlerEachTimeAndAnswersOk) {
  TSinkProbe Probe;
  auto Sink = Probe.Make();
  EXPECT_EQ(Sink->Invoke(0), S_OK);
  EXPECT_EQ(Sink->Invoke(0), S_OK);
  EXPECT_EQ(Probe.Calls, 2);
}

TEST(EventObject, IdZeroWithoutHandlerAnswersOk) {
  TInterfacePtr<IDispatch> Sink(TEventObject::CreateWithHandler(nullptr));
  EXPECT_EQ(Sink->Invoke(0), S_OK);
  TInterfacePtr<IDispatch> Empty(TEventObject::CreateWithHandler(TObjectProcedure()));
  EXPECT_EQ(Empty->Invoke(0), S_OK);
}

TEST(EventObject, InvokeIgnoresItsArgumentsAndWritesNothing) {
  TSinkProbe Probe;
  auto Sink = Probe.Make();
  unsigned char Params[16], Result[16], Excep[16];
  memset(Params, 0xAB, sizeof Params);
  memset(Result, 0xCD, sizeof Result);
  memset(Excep, 0xEF, sizeof Excep);
  uint32_t ArgErr = 0xDEADBEEF;
  EXPECT_EQ(Sink->Invoke(0, IID_IDispatch, 0x0804, 1 /* method */, Params, Result, Excep, &ArgErr),
            S_OK);
  EXPECT_EQ(Probe.Calls, 1);
  for (int I = 0; I < 16; ++I) {
    EXPECT_EQ(Params[I], 0xAB);
    EXPECT_EQ(Result[I], 0xCD);
    EXPECT_EQ(Excep[I], 0xEF);
  }
  EXPECT_EQ(ArgErr, 0xDEADBEEF);
}

class OtherDispIdTest : public testing::TestWithParam<TDispId> {};

TEST_P(OtherDispIdTest, AnswersNotImplementedAndCallsNothing) {
  TSinkProbe Probe;
  auto Sink = Probe.Make();
  uint32_t ArgErr = 7;
  EXPECT_EQ(Sink->Invoke(GetParam(), IID_NULL, 0, 0, nullptr, nullptr, nullptr, &ArgErr),
            E_NOTIMPL);
  EXPECT_EQ(Probe.Calls, 0);
  EXPECT_EQ(ArgErr, 7u);
}

// -600 is the click event's own id, -4 the enumerator's; only the default member counts.
INSTANTIATE_TEST_SUITE_P(Table, OtherDispIdTest,
                         testing::Values(1, 2, -1, -4, -600, INT_MAX, INT_MIN));

TEST(EventObject, TypeInformationIsNotOfferedAndOutputsStayUntouched) {
  TSinkProbe Probe;
  auto Sink = Probe.Make();
  EXPECT_EQ(E_NOTIMPL, static_cast<HRESULT>(0x80004001u));

  uint32_t Count = 0xDEADBEEF;
  EXPECT_EQ(Sink->GetTypeInfoCount(&Count), E_NOTIMPL);
  EXPECT_EQ(Count, 0xDEADBEEF);

  void* Marker = &Count;
  void* TypeInfo = Marker;
  EXPECT_EQ(Sink->GetTypeInfo(0, 0, &TypeInfo), E_NOTIMPL);
  EXPECT_EQ(TypeInfo, Marker);

  const char* Names[] = {"onclick", "handler"};
  TDispId Ids[2] = {1234, 5678};
  EXPECT_EQ(Sink->GetIDsOfNames(IID_NULL, Names, 2, 0, Ids), E_NOTIMPL);
  EXPECT_EQ(Ids[0], 1234);
  EXPECT_EQ(Ids[1], 5678);
  EXPECT_EQ(Probe.Calls, 0);
}

TEST(EventObject, CountStartsAtZeroAndTheLastReleaseFrees) {
  TSinkProbe Probe;
  auto Token = std::make_shared<int>(0);
  Probe.Alive = Token;
  TEventObject* Sink = TEventObject::CreateWithHandler([Token] {});
  Token.reset();

  void* Obj = nullptr;
  ASSERT_EQ(Sink->QueryInterface(IID_IDispatch, &Obj), S_OK);  // the creator's first reference
  auto* Dispatch = static_cast<IDispatch*>(Obj);
  EXPECT_EQ(Dispatch, static_cast<IDispatch*>(Sink));
  EXPECT_EQ(Dispatch->AddRef(), 2u);
  EXPECT_EQ(Dispatch->Release(), 1u);
  EXPECT_FALSE(Probe.Freed());
  EXPECT_EQ(Dispatch->Release(), 0u);
  EXPECT_TRUE(Probe.Freed());
}

TEST(EventObject, AnswersTheBasicInterfaceAndDispatchOnly) {
  TSinkProbe Probe;
  auto Sink = Probe.Make();
  void* Unknown = nullptr;
  ASSERT_EQ(Sink->QueryInterface(IID_IUnknown, &Unknown), S_OK);
  EXPECT_EQ(Unknown, static_cast<void*>(Sink.get()));
  EXPECT_EQ(Sink->Release(), 1u);  // the reference QueryInterface took

  const TGuid Other = {
      0x3050F1D8, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
  void* Obj = &Probe;
  EXPECT_EQ(Sink->QueryInterface(Other, &Obj), E_NOINTERFACE);
  EXPECT_EQ(Obj, nullptr);
  EXPECT_EQ(Sink->QueryInterface(IID_IDispatch, nullptr), E_POINTER);
  EXPECT_EQ(Sink->AddRef(), 2u);  // none of the failures took a reference
  Sink->Release();
}

TEST(EventObject, AReplacedSinkIsFreedAndTheNewOneKept) {
  TSinkProbe First, Second;
  TInterfacePtr<IDispatch> ClickProperty = First.Make();
  EXPECT_FALSE(First.Freed());
  ClickProperty = Second.Make();  // the document completes again
  EXPECT_TRUE(First.Freed());
  EXPECT_FALSE(Second.Freed());
  EXPECT_EQ(ClickProperty->Invoke(0), S_OK);
  EXPECT_EQ(First.Calls, 0);
  EXPECT_EQ(Second.Calls, 1);
  ClickProperty.reset();  // the document is discarded
  EXPECT_TRUE(Second.Freed());
}

TEST(EventObject, SinkLetGoDuringItsHandlerLivesUntilTheHandlerReturns) {
  // The handler runs the main loop, where the document takes a new sink.
  TInterfacePtr<IDispatch> ClickProperty;
  std::weak_ptr<int> Alive;
  bool SeenAliveAfterReplace = false;
  {
    auto Token = std::make_shared<int>(41);
    Alive = Token;
    ClickProperty = TInterfacePtr<IDispatch>(TEventObject::CreateWithHandler([&, Token] {
      ClickProperty.reset();
      SeenAliveAfterReplace = !Alive.expired() && ++*Token == 42;
    }));
  }
  IDispatch* Raw = ClickProperty.get();
  EXPECT_EQ(Raw->Invoke(0), S_OK);
  EXPECT_TRUE(SeenAliveAfterReplace);
  EXPECT_TRUE(Alive.expired());
}

TEST(EventObject, NestedClicksReachTheHandlerEachTime) {
  int Depth = 0, Calls = 0;
  TInterfacePtr<IDispatch> Sink;
  Sink = TInterfacePtr<IDispatch>(TEventObject::CreateWithHandler([&] {
    ++Calls;
    if (Depth++ == 0) {
      EXPECT_EQ(Sink->Invoke(0), S_OK);
    }
  }));
  EXPECT_EQ(Sink->Invoke(0), S_OK);
  EXPECT_EQ(Calls, 2);
}

TEST(EventObject, AFailingHandlerPassesItsFailureOnAndKeepsTheCount) {
  TInterfacePtr<IDispatch> Sink(
      TEventObject::CreateWithHandler([] { throw std::runtime_error("handler"); }));
  EXPECT_THROW(Sink->Invoke(0), std::runtime_error);
  EXPECT_EQ(Sink->AddRef(), 2u);
  EXPECT_EQ(Sink->Release(), 1u);
}

}  // namespace
