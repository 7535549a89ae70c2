#!/usr/bin/python3
"""A layer of QGIS on an OGC API - Features collection, for the tests.

Run headless (QT_QPA_PLATFORM=offscreen) with the service's landing page
and a collection: python3 qgis_service.py URL COLLECTION. Says what the
layer holds once it is added, then again after each line "refresh" on its
standard input, one line each time: "3 features: 3,4,5", or "invalid"
when QGIS cannot add the layer.
"""
import os
import sys

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

from qgis.core import QgsApplication, QgsDataSourceUri, QgsVectorLayer  # noqa: E402


def holding(layer):
    numbers = sorted(feature["number"] for feature in layer.getFeatures())
    return f"{len(numbers)} features: " + ",".join(str(number) for number in numbers)


def main(url, collection):
    QgsApplication.setPrefixPath("/usr", True)
    application = QgsApplication([], False)
    application.initQgis()
    source = QgsDataSourceUri()
    source.setParam("url", url)
    source.setParam("typename", collection)
    layer = QgsVectorLayer(source.uri(False), collection, "OAPIF")
    print(holding(layer) if layer.isValid() else "invalid", flush=True)
    for line in sys.stdin:
        if line.strip() == "refresh":
            # As the layer's Refresh does: the provider's features are
            # fetched again.
            layer.dataProvider().reloadData()
            layer.reload()
            print(holding(layer), flush=True)
    application.exitQgis()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
