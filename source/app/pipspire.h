#pragma once

/// \file pipspire.h
/// The whole engine in one include: `#include <pipspire/pipspire.h>` gives a game every public
/// header. The per-subsystem headers stay, for a source file that wants only one of them.

// The application frame: the contract a game implements, its descriptor, the engine.
#include "AbstractMainClass.h"
#include "AppSetup.h"
#include "AppSetupInfos.h"
#include "Engine.h"
#include "ResolutionChanger.h"

// Core: log, errors, clock, strings, files, vectors and colours, threads, settings, recorded
// sessions.
#include "BasicVector.h"
#include "CompressUtil.h"
#include "CompressedBuffer.h"
#include "CoreUtils.h"
#include "EngineError.h"
#include "FileUtil.h"
#include "MainThread.h"
#include "MathUtils.h"
#include "MemoryPool.h"
#include "ParallelTasks.h"
#include "ResizeableBuffer.h"
#include "Session.h"
#include "SessionFile.h"
#include "SimpleConfig.h"
#include "StackWalker.h"
#include "Threading.h"
#include "Utils.h"
#include "float3.h"

// 2D: images, textures, bitmaps, sprites, collision, fonts and text, widgets.
#include "Bitmap.h"
#include "BoundingBoxes.h"
#include "EditText.h"
#include "Font.h"
#include "Image.h"
#include "ImagePreload.h"
#include "MessageDialog.h"
#include "Scene2D.h"
#include "Sprite.h"
#include "TextWrap.h"
#include "Texture.h"

// Input.
#include "JoystickManager.h"
#include "KeyboardManager.h"
#include "MouseManager.h"

// Sound.
#include "Sound.h"
#include "SoundManager.h"

// 3D: the scene, cameras, materials, vertex buffers, meshes and drawable objects.
#include "AxisAlignedBox.h"
#include "BasicQuad.h"
#include "BasicVertex.h"
#include "BlockChunks.h"
#include "BlockRayCast.h"
#include "Camera.h"
#include "CameraBasic.h"
#include "Cube3D.h"
#include "Frustum.h"
#include "GroupOfQuads.h"
#include "GroupOfQuadsByTexture.h"
#include "ImprovedVBO.h"
#include "Material.h"
#include "ModelFile.h"
#include "Obj3D.h"
#include "ObjModel.h"
#include "QuadFacing.h"
#include "Quaternion.h"
#include "RenderGroup.h"
#include "Scene3D.h"
#include "Sphere3D.h"
#include "VBOGroup.h"
#include "VBOWithTexture.h"

// Networking and the navigation graph.
#include "Connection.h"
#include "Network.h"
#include "PageFetch.h"
#include "PositionsGraph.h"
#include "Server.h"
