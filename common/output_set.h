// The files one run writes (a picture, its figures, its nodes), written as a
// set: nothing is replaced before every file is written, flushed, synced and
// closed, so a run that fails part way leaves every earlier file as it was.
// Two outputs that name one file, and an output that is one of the inputs,
// are refused before anything is written.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "atomic_file.h"

namespace frame {

class OutputSet {
 public:
  // What stopped the set, and at which output.
  struct Problem {
    enum Kind {
      none,
      sameFile,       // `option` names the file of `otherOption`, added before it
      onInput,        // `option` names the input `input`
      folder,         // `option` names a folder
      foreignLink,    // `option` is a link, or leads to `link`, owned by another user than root
      brokenLink,     // `option` is a link whose chain ends at nothing or loops (`link` its last)
      cannotOpen,     // no temporary file could be made beside `path`
      cannotWrite,    // the bytes of `option` did not all reach its temporary file
      cannotReplace,  // renaming the temporary file of `option` over its target failed
    };
    Kind kind = none;
    const char* option = nullptr;
    const char* path = nullptr;
    const char* otherOption = nullptr;
    const char* otherPath = nullptr;
    std::string input;
    std::string link;
    // cannotReplace: the paths that already hold this run's bytes and those
    // left as they were (`path` among them), each in the order added.
    std::vector<const char*> replaced, kept;
  };

  // Adds the output of `option` at `path`; a null path (an output not asked
  // for) adds nothing. Both are kept, not copied: they must outlive the set.
  void add(const char* option, const char* path);

  // Refuses an output that is an input of the program (by any path, as
  // frame::inputNamed tells), a link that frame::followLinks does not
  // follow (another user's, or one to nothing), a folder, and two outputs
  // that name one file:
  // by device and inode where the file exists, by the resolved folder and
  // the name where it does not yet. A device, written in place, may take
  // more than one output. False with problem() set; nothing is touched.
  bool check();
  // check(), then a temporary file for every output. False with problem()
  // set; no temporary file is left then. From here on SIGXFSZ is ignored,
  // so that a file-size limit fails a write instead of ending the program.
  bool open();
  // The stream of `option` after open(); null for an output not added.
  FILE* stream(const char* option) const;

  // Finishes every temporary file (then every device written in place),
  // and only when all of them are whole renames them over their targets in
  // the order added. False with problem() set: a failure before the first
  // rename leaves every target as it was and no temporary file; a failed
  // rename leaves the ones renamed before it (problem().replaced).
  bool commit();

  const Problem& problem() const { return problem_; }

  // check(), open() and commit() with the lines that tell the user why
  // they failed (sayProblem).
  bool checkOrSay();
  bool openOrSay();
  bool commitOrSay();
  // Prints problem():
  //   sameFile       "Options -o and -json name the same file x.png: give each output a file
  //                   of its own\n" (both paths when they differ: "... the same file
  //                   (x.png and link.png): ...")
  //   onInput        "Output file %s is the same file as the input %s\n" then the line below
  //   folder         "Output %s of -o is a folder: name a file\n" then the line below
  //   foreignLink    "Output %s of -o is a link owned by another user (LINK): not followed, as a
  //                   link planted in a shared folder could send the file anywhere; remove the
  //                   link or name another file\n" then the line below
  //   brokenLink     "Output %s of -o is a link that leads to no file (LINK points at nothing, or
  //                   the links loop): not replaced; remove the link or name another file\n"
  //                   then the line below
  //   cannotOpen     "Failure opening file %s\n"
  //   cannotWrite    "Failure writing file %s\n"
  //   cannotReplace  "Failure writing file %s\n" and, when some were renamed before it,
  //                  "Already replaced by this run: a.png; left as they were: b.json and c.csv\n"
  void sayProblem() const;

 private:
  struct Output {
    const char* option;
    const char* path;
    AtomicFile file;
  };
  bool fail(Problem::Kind kind, const Output& at);

  std::vector<std::unique_ptr<Output>> outputs_;
  Problem problem_;
};

}  // namespace frame
