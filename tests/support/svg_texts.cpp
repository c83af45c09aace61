/*
 * Streams through the SVG and collects the text of each text element, nested spans included.
 * Malformed XML ends the walk and fails the calling test, but the texts found before it are still
 * returned.
 */
#include "support/svg_texts.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>

namespace testing_support {

std::vector<std::string> svgTexts(const std::string& path) {
  QFile file(QString::fromStdString(path));
  std::vector<std::string> texts;
  if (!file.open(QIODevice::ReadOnly)) return texts;
  QXmlStreamReader xml(&file);
  while (!xml.atEnd())
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("text"))
      texts.push_back(xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed().toStdString());
  EXPECT_FALSE(xml.hasError()) << path << ": " << xml.errorString().toStdString();
  return texts;
}

}  // namespace testing_support
