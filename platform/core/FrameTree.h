// The browser's frame tree as its documents report themselves: each document of each frame sends
// reports with a token of its own and its index path from the top document (its index among its
// parent's frames, and so on up). Plain logic, no GTK or WebKit.
#pragma once

#include <optional>
#include <string>
#include <vector>

// A document of the browser as it last reported itself: the top document or a frame's.
struct TDocument {
  std::string Url;
  bool IsHtml = true;
  // Its frames that have a document, in document order, each with its own frames.
  std::vector<TDocument> Frames;
};

// One report of a document.
struct TFrameReport {
  enum TState {
    Start,        // the document exists; the only report that makes an unknown document known
    Interactive,  // parsed
    Complete,     // loaded
    Frames,       // one of its frames has loaded: the order of its frames is known now
    Gone,         // the document has gone away (only Doc is given)
  };
  std::string Doc;  // the document's own token
  TState State = Start;
  std::vector<int> Path;  // empty for the top document
  std::string Url;
  bool IsHtml = true;
  // The indexes of its frames in the order of their elements, when the report gives them.
  std::optional<std::vector<int>> Order;
};

class TFrameTree {
 public:
  // What a report means for the browser's events.
  enum TEvent {
    NoEvent,
    TopInteractive,  // the top document has been parsed
    FrameStarted,    // a frame's new document exists
    FrameComplete,   // a frame's document has loaded
  };

  // Takes a report in. A report of a document that is not known is dropped unless it is its start;
  // a start replaces the frame's earlier document together with that document's frames, and a
  // document that goes takes its frames with it.
  TEvent Report(const TFrameReport& Report);
  // Every document gone (the page's process ended).
  void Clear();

  // The top document's token; empty when there is none.
  const std::string& TopDoc() const { return FTopDoc; }
  // The top document with its frames: in the order of their elements, any the document has not
  // placed yet after them by index. None when there is no top document.
  std::optional<TDocument> Document() const;

 private:
  struct TRecord {
    std::string Doc;
    std::vector<int> Path;
    std::string Url;
    bool IsHtml = true;
    std::vector<int> Order;
  };

  TDocument Build(const TRecord& Record) const;

  std::string FTopDoc;
  std::vector<TRecord> FRecords;
};
