#version 130
// Vertex stage of the 3D scene: hands the eye-space position and normal to the per-pixel
// lighting and fog of the fragment stage.

uniform mat4 cameraMatrix;

out vec3 eyePosition;
out vec3 eyeNormal;

void main() {
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    eyePosition = eye.xyz;
    eyeNormal = gl_NormalMatrix * gl_Normal;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_FrontColor = gl_Color;
    gl_BackColor = gl_Color;
    gl_Position = gl_ProjectionMatrix * eye;
}
