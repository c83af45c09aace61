// Construction and destruction of the model, and the host's default hooks.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include "host/storage.h"
#include "model/model.h"
#include "support/model_dir.h"

using testing_support::binaryDir;
using testing_support::CoutCapture;
using testing_support::ErrCapture;
using testing_support::ModelDir;

namespace {

// Ends in a newline, so comparing a whole file with it shows that the header is complete and no
// result record follows.
const std::string kHeader = "Id,Prim,Prims,MinInhib,MaxInhib,ActualInhib\n";

// The file is read twice: while the model still has it open, which needs the header to be flushed
// already, and after the model is gone, which shows that destruction adds nothing.
TEST(ModelLifecycle, HeaderIsWrittenOnceAndAnOldFileIsEmptied) {
  ModelDir dir;
  dir.writeModel("7 0 137.5 1\n");
  dir.write("out.csv", "old results\nthat must go\n");
  {
    ErrCapture err;
    MyModel m(nullptr);
    EXPECT_EQ(dir.read("out.csv"), kHeader) << "flushed before construction ends";
    EXPECT_EQ(err.text(), "");
  }
  EXPECT_EQ(dir.read("out.csv"), kHeader);
}

TEST(ModelLifecycle, StartingState) {
  ModelDir dir;
  dir.writeModel("", {{"BackColor", "<none>"}});
  ErrCapture err;
  MyModel m(nullptr);
  EXPECT_TRUE(m.prims.empty());
  EXPECT_EQ(m.curPrim, 0);
  EXPECT_EQ(m.lastPrim, 0);
  EXPECT_EQ(m.dataId, 0);
  EXPECT_EQ(m.bestAngle, 0.0);
  EXPECT_EQ(m.backColor, (util::Vector<3, double>(0, 0, 0)));
  // An empty input file still counts as open; its end is noticed only when a read meets it.
  EXPECT_TRUE(m.inFile.is_open());
  EXPECT_TRUE(m.outFile.good());
}

TEST(ModelLifecycle, MissingInputFileIsReportedAndStepsDoNothing) {
  ModelDir dir;
  dir.writeModel("", {{"InFile", "nowhere.txt"}});
  ErrCapture err;
  MyModel m(nullptr);
  EXPECT_EQ(err.text(),
            "MyModel: cannot open input file \"nowhere.txt\" for reading: No such file or "
            "directory\n");
  EXPECT_EQ(dir.read("out.csv"), kHeader);
  CoutCapture out;
  for (int i = 0; i < 5; ++i) {
    m.step();
    EXPECT_EQ(m.curPrim, 0);
  }
  // A failed open sets the stream's fail state, not its end-of-file state, and later reads leave
  // that unchanged. A loop that waited for eof() alone would not stop here, hence the fixed five
  // steps.
  EXPECT_FALSE(m.inFile.eof()) << "a file never opened never reaches its end";
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(dir.read("out.csv"), kHeader);
}

TEST(ModelLifecycle, UnwritableOutputIsReportedAndAnalysisLinesStillAppear) {
  ModelDir dir;
  dir.writeModel("7 0 137.5 1\n", {{"OutFile", "no/such/dir/out.csv"}});
  ErrCapture err;
  MyModel m(nullptr);
  EXPECT_EQ(err.text(),
            "MyModel: cannot open output file \"no/such/dir/out.csv\" for writing: No such file "
            "or directory\n");
  CoutCapture out;
  m.step();
  // One step both loads the record and analyses its first primordium: id 7, primordium 0, then 1
  // under Prims for this record of two. Searching backwards from position 0 can match only at the
  // start of the text.
  EXPECT_EQ(out.text().rfind("7,0,1,", 0), 0u) << out.text();
  EXPECT_EQ(err.text().find("cannot write"), std::string::npos) << "no second message";
}

TEST(ModelLifecycle, EmptyFileNamesAreReported) {
  ModelDir dir;
  dir.writeModel("", {{"InFile", ""}, {"OutFile", ""}});
  ErrCapture err;
  MyModel m(nullptr);
  const std::string text = err.text();
  // Only the fixed part is matched; the system's reason after it is left open.
  EXPECT_NE(text.find("MyModel: cannot open input file \"\" for reading"), std::string::npos);
  EXPECT_NE(text.find("MyModel: cannot open output file \"\" for writing"), std::string::npos);
}

// Opening /dev/full succeeds and writes to it fail for lack of space, so the error appears when
// buffered text is flushed. The exact comparison after two steps would catch a repeated message.
TEST(ModelLifecycle, WriteFailureAfterOpeningIsReportedOnce) {
  ModelDir dir;
  dir.writeModel("7 0 137.5 1 137.5 2\n", {{"OutFile", "/dev/full"}});
  ErrCapture err;
  MyModel m(nullptr);
  CoutCapture out;
  m.step();
  m.step();
  EXPECT_EQ(err.text(),
            "MyModel: cannot write to output file \"/dev/full\"; the result records from here "
            "on are lost\n");
  const std::string lines = out.text();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << "the analysis lines go on";
}

TEST(ModelLifecycle, HostDefaultHooks) {
  ModelDir dir;
  dir.writeModel("");
  MyModel m(nullptr);
  Model& base = m;
  EXPECT_EQ(base.version(), QString(""));
  // Qt treats a null QString and an empty one as equal, so the comparison above cannot tell them
  // apart.
  EXPECT_FALSE(base.version().isNull());
  EXPECT_EQ(base.versionNumber("1.0"), 0);
  storage::QORStorage store;
  EXPECT_FALSE(base.serialize(store));
  EXPECT_FALSE(base.helpString().isEmpty());
  base.reread();
  base.modifiedFiles(std::set<std::string>{"view.v"});
  base.initDraw();
  base.preDraw(nullptr);
  base.postDraw(nullptr);
  base.finalizeDraw(nullptr);
  base.drawWithNames(nullptr);
  base.initPrint();
  base.print();
  base.finalizePrint();
  base.draw(nullptr);  // reaches MyModel::draw, which has nothing to show yet
  EXPECT_EQ(m.curPrim, 0);
  // metaObject() is virtual, so this name, seen through a MyModel object, shows that MyModel
  // declares no meta-object of its own.
  EXPECT_STREQ(base.metaObject()->className(), "Model");
}

TEST(ModelLifecycle, RunStopAndRestartAskTheHost) {
  ModelDir dir;
  dir.writeModel("");
  MyModel m(nullptr);
  std::vector<std::string> asked;
  // A connection to a lambda without a context object is direct: the word is added before run()
  // returns, and no event loop is needed.
  QObject::connect(&m, &Model::runRequested, [&] { asked.push_back("run"); });
  QObject::connect(&m, &Model::stopRequested, [&] { asked.push_back("stop"); });
  QObject::connect(&m, &Model::restartRequested, [&] { asked.push_back("restart"); });
  m.run();
  m.stop();
  m.restart();
  EXPECT_EQ(asked, (std::vector<std::string>{"run", "stop", "restart"}));
}

TEST(ModelLifecycle, ModuleExportsCreateModelAlone) {
  ModelDir dir;
  dir.writeModel("7 0 137.5 1\n");
  const std::string path = binaryDir() + "/model.qor";
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto create = reinterpret_cast<CreateModelFunction>(dlsym(handle, "create_model"));
  ASSERT_NE(create, nullptr);
  // This is the mangled name of MyModel::step(). A lookup through the handle covers the module and
  // its dependencies, so the MyModel linked into the test program does not answer it.
  EXPECT_EQ(dlsym(handle, "_ZN7MyModel4stepEv"), nullptr) << "the class stays inside";
  QObject parent;
  Model* model = create(&parent);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->parent(), &parent);
  EXPECT_EQ(dir.read("out.csv"), kHeader);
  // Must come before dlclose, since the destructor's code lies in the module. Deleting the model
  // also takes it off its parent's list of children, so parent does not delete it again at the end
  // of the test.
  delete model;
  dlclose(handle);
}

}  // namespace
